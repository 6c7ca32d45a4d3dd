"""Self-extractors, on the library's own sources."""
import shutil
import subprocess
from pathlib import Path

import vantrel2
from harness import job

SOURCES = Path(vantrel2.__file__).parents[3] / "src"


@job("Running a self-extractor of source files", peer="unzip")
def run_self_extractor(folder):
    archive = vantrel2.Zip()
    archive.ExeNoInterface = archive.ExeSilentProgress = True
    archive.AppendFromDir = str(SOURCES)
    assert archive.AppendFiles("*", True) and archive.WriteExe(str(folder / "extractor"))
    zip_path = shutil.make_archive(folder / "sources", "zip", SOURCES)

    def unpack(target, *command):
        subprocess.run([*command, target], check=True)
        return target

    def contents(target):
        return {path.relative_to(target): path.read_bytes() for path in target.rglob("*") if path.is_file()}

    return (
        lambda: unpack(folder / "ours", folder / "extractor", "-unzipDir"),
        lambda: unpack(folder / "theirs", "unzip", "-qo", zip_path, "-d"),
        contents,
    )
