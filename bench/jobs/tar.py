"""Tar, on the library's own sources."""
import tarfile
from pathlib import Path

import vantrel2
from harness import job

SOURCES = Path(vantrel2.__file__).parents[3] / "src"


@job("Writing a .tar.gz of source files", peer="tarfile", floor=1.2)
def write_tar_gz(folder):
    def ours():
        tar = vantrel2.Tar()
        assert tar.AddDirRoot2("src", str(SOURCES)) and tar.WriteTarGz(str(folder / "ours.tgz"))
        return folder / "ours.tgz"

    def theirs():
        with tarfile.open(folder / "theirs.tgz", "w:gz", compresslevel=6) as archive:
            archive.add(SOURCES, "src")
        return folder / "theirs.tgz"

    def contents(path):
        with tarfile.open(path) as archive:
            return {member.name: archive.extractfile(member).read() for member in archive if member.isfile()}

    return ours, theirs, contents
