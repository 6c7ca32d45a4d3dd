"""Small helpers for all tests."""
import os
import random
import subprocess
import sys
from pathlib import Path

import vantrel2


def succeeds(obj, result):
    """Asserts that the call on `obj` that gave `result` succeeded, showing its log if not. Returns the result."""
    assert obj.LastMethodSuccess and result is not False, getattr(obj, "LastErrorText", "the call failed")
    return result


def fails(obj, result, message=""):
    """Asserts that the call failed with an empty result, and that its log has the message."""
    assert not result and not obj.LastMethodSuccess and message in obj.LastErrorText, obj.LastErrorText


def configured(obj, **properties):
    """Sets properties in the order given and returns the object."""
    for name, value in properties.items():
        setattr(obj, name, value)
    return obj


class TakingBytes:
    """Stands for an object, and hands it bytes as the memoryview that it requires."""

    def __init__(self, obj):
        self.__dict__["_obj"] = obj

    @staticmethod
    def _viewed(value):
        return memoryview(value) if isinstance(value, bytes) else value

    def __setattr__(self, name, value):
        setattr(self._obj, name, self._viewed(value))

    def __getattr__(self, name):
        member = getattr(self._obj, name)
        return (lambda *arguments: member(*map(self._viewed, arguments))) if callable(member) else member


def bin_data(content):
    data = vantrel2.BinData()
    data.LoadBinary(memoryview(content))
    return data


def files_in(folder):
    """The content of every file below a folder, by relative path."""
    return {str(path.relative_to(folder)): path.read_bytes() for path in Path(folder).rglob("*") if path.is_file()}


def noise(size, seed=0):
    """Bytes that look random and are the same in every run."""
    return random.Random(seed).randbytes(size)


def byte_changed(data, marker, occurrence=0):
    """The data with one byte changed: the last of the marker's occurrence with that index."""
    at = -1
    for _ in range(occurrence + 1):
        at = data.index(marker, at + 1)
    end = at + len(marker)
    return data[: end - 1] + bytes([data[end - 1] + 1]) + data[end:]


def completed(*command, stdin=b"", **options):
    """Runs a peer program and gives what became of it, whether it succeeded or not."""
    if str(command[0]) != sys.executable:
        # A program run by a fresh interpreter under a sanitizer would inherit its runtime, which makes `ps` hang.
        options["env"] = {name: value for name, value in options.get("env", os.environ).items() if name != "LD_PRELOAD"}
    return subprocess.run([str(word) for word in command], input=stdin, capture_output=True, **options)


def run(*command, stdin=b"", **options):
    """Runs a peer program, which must succeed, and returns what it wrote to standard output."""
    done = completed(*command, stdin=stdin, **options)
    assert done.returncode == 0, (done.stdout + done.stderr).decode(errors="replace")
    return done.stdout


def run_python(*arguments, env=(), **options):
    """Runs a fresh interpreter that can import the module under test, and returns what it printed."""
    environment = {**os.environ, "LD_PRELOAD": os.environ.get("VANTREL_PRELOAD", ""), **dict(env)}
    return run(sys.executable, *arguments, env=environment, **options).decode()


# Runs a setup and then the code to measure in one fresh interpreter. The peak is read as the process image's own
# (VmHWM), which a fresh image starts afresh; ru_maxrss would start from the peak of every process that led to it, the
# test's among them. The peak is set back to what is resident once the setup is done, so that what the setup held
# for a moment and let go hides nothing.
PEAK_GROWTH = """
import sys
setup, measured = sys.argv[1:3]
del sys.argv[1:3]


def resident_peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) << 10 for line in status if line.startswith("VmHWM:"))


scope = {"__name__": "__main__"}
exec(compile(setup, "<setup>", "exec"), scope)
with open("/proc/self/clear_refs", "w") as peak:
    peak.write("5")
before = resident_peak()
exec(compile(measured, "<measured>", "exec"), scope)
print(resident_peak() - before)
"""


# ThreadSanitizer shadows every byte that the program holds several times over and gives little back, so under it
# a peak says nothing of the program's own memory.
PEAKS_ARE_OURS = "libtsan" not in os.environ.get("VANTREL_PRELOAD", "")


def peak_growth(setup, measured, *arguments, env=()):
    """Runs `setup`, then `measured`, in a fresh interpreter (as run_python does, with `arguments` in sys.argv), and
    returns how far the peak resident size rose above what was resident when `measured` began (bytes), and what the
    two printed."""
    *printed, grown = run_python("-c", PEAK_GROWTH, setup, measured, *arguments, env=env).splitlines()
    return int(grown), "\n".join(printed)


def link_trap(remote, local, kind):
    """A remote tree of top.txt and sub/deep.txt, and a local target in which the name `kind` ("sub" or "top.txt") is a
    symbolic link that leads outside it. Gives the outside folder, which a tree download must leave as it is."""
    (remote / "sub").mkdir(parents=True)
    (remote / "top.txt").write_bytes(b"remote top")
    (remote / "sub" / "deep.txt").write_bytes(b"remote deep")
    outside = local.parent / (local.name + "-outside")
    outside.mkdir()
    (outside / "top.txt").write_bytes(b"outside")
    local.mkdir()
    (local / kind).symlink_to(outside if kind == "sub" else outside / "top.txt")
    return outside
