"""Zip, on the library's own sources."""
import itertools
import subprocess
import zipfile
from pathlib import Path

import vantrel2
from harness import job

SOURCES = Path(vantrel2.__file__).parents[3] / "src"


def write_ours(path):
    archive = vantrel2.Zip()
    assert archive.NewZip(str(path)) and archive.AppendFiles(str(SOURCES), True) and archive.WriteZipAndClose()
    return path


def write_with_zipfile(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for source in SOURCES.rglob("*"):
            archive.write(source, source.relative_to(SOURCES))
    return path


def write_with_zip(path):
    path.unlink(missing_ok=True)
    subprocess.run(["zip", "-qr", path, "."], cwd=SOURCES, check=True)
    return path


def archived(path):
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


def extracting(folder, peer):
    path = write_with_zipfile(folder / "sources.zip")
    targets = (folder / str(number) for number in itertools.count())

    def ours():
        archive, target = vantrel2.Zip(), next(targets)
        assert archive.OpenZip(str(path)) and archive.Extract(str(target))
        return target

    def theirs():
        target = next(targets)
        peer(path, target)
        return target

    def extracted(target):
        return {file.relative_to(target): file.read_bytes() for file in target.rglob("*") if file.is_file()}

    return ours, theirs, extracted


@job("Writing a ZIP of source files", peer="zipfile", floor=1.2)
def write(folder):
    return lambda: write_ours(folder / "ours.zip"), lambda: write_with_zipfile(folder / "theirs.zip"), archived


@job("Writing a ZIP of source files", peer="zip")
def write_beside_zip(folder):
    return lambda: write_ours(folder / "ours.zip"), lambda: write_with_zip(folder / "theirs.zip"), archived


@job("Extracting a ZIP of source files", peer="zipfile", floor=1.2)
def extract(folder):
    return extracting(folder, lambda path, target: zipfile.ZipFile(path).extractall(target))


@job("Extracting a ZIP of source files", peer="unzip")
def extract_beside_unzip(folder):
    return extracting(folder, lambda path, target: subprocess.run(["unzip", "-q", path, "-d", target], check=True))
