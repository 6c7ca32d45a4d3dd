import os
import shutil

import vantrel2
from harness import job
from support import configured, noise

MIB = 1 << 20


def large_file(folder, mebibytes):
    path = folder / "large.bin"
    path.write_bytes(noise(MIB) * mebibytes)
    return str(path)


def copying(folder, copy):
    """Both sides start without a target, and are compared by its size."""
    source, target = large_file(folder, 256), str(folder / "copy.bin")

    def timed(function):
        def run():
            function(source, target)
            size = os.path.getsize(target)
            os.remove(target)
            return size

        return run

    return timed(copy), timed(shutil.copyfile)


@job("Stream, file to file, 256 MiB", peer="shutil.copyfile", floor=0.8)
def stream_copy(folder):
    def copy(source, target):
        configured(vantrel2.Stream(), SourceFile=source, SinkFile=target).RunStream()

    return copying(folder, copy)


@job("FileCopy of 256 MiB", peer="shutil.copyfile")
def file_copy(folder):
    return copying(folder, lambda source, target: vantrel2.FileAccess().FileCopy(source, target, False))


@job("ReadEntireFile of 64 MiB", peer="open().read()")
def read_entire_file(folder):
    path = large_file(folder, 64)

    def theirs():
        with open(path, "rb") as file:
            return file.read()

    return lambda: vantrel2.FileAccess().ReadEntireFile(path), theirs, len


@job("DirTree over 20,000 entries", peer="os.walk", floor=0.8)
def dir_tree(folder):
    for directory in range(200):
        (folder / f"d{directory}").mkdir()
        for file in range(99):
            (folder / f"d{directory}" / f"file{file}.txt").touch()

    def ours():
        tree = configured(vantrel2.DirTree(), BaseDir=str(folder))
        paths = []
        more = tree.BeginIterate()
        while more:
            paths.append(tree.FullPath)
            more = tree.AdvancePosition()
        return paths

    def theirs():
        return [os.path.join(top, name) for top, dirs, files in os.walk(folder) for name in dirs + files]

    return ours, theirs, sorted
