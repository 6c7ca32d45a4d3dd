"""Small helpers for all tests."""
import os
import random
import subprocess
import sys


def succeeds(obj, result):
    """Asserts that the call on `obj` that gave `result` succeeded, showing its log if not. Returns the result."""
    assert obj.LastMethodSuccess and result is not False, getattr(obj, "LastErrorText", "the call failed")
    return result


def configured(obj, **properties):
    """Sets properties in the order given and returns the object."""
    for name, value in properties.items():
        setattr(obj, name, value)
    return obj


def noise(size, seed=0):
    """Bytes that look random and are the same in every run."""
    return random.Random(seed).randbytes(size)


def run(*command, stdin=b"", **options):
    """Runs a peer program, which must succeed, and returns what it wrote to standard output."""
    done = subprocess.run([str(word) for word in command], input=stdin, capture_output=True, **options)
    assert done.returncode == 0, (done.stdout + done.stderr).decode(errors="replace")
    return done.stdout


def run_python(*arguments, env=(), **options):
    """Runs a fresh interpreter that can import the module under test, and returns what it printed."""
    environment = {**os.environ, "LD_PRELOAD": os.environ.get("VANTREL_PRELOAD", ""), **dict(env)}
    return run(sys.executable, *arguments, env=environment, **options).decode()
