"""Times each job beside its peer. An area's jobs are in bench/jobs/<area>.py:

    @job("Base64 of 1 MiB", peer="binascii", floor=1.5)
    def base64_encode(folder):                    # `folder` is an empty scratch folder
        ...                                       # set-up, not timed
        return ours, theirs                       # two functions without arguments

Both functions must give equal results. Where they need not be equal as they are (compressed data, randomised
signatures), return a third function that reduces a result to something that is. A job that has to clean up after
itself yields its functions instead of returning them. The tests' helpers and peers can be imported.
"""
import contextlib
import importlib.machinery
import inspect
import sys
import tempfile
import time
from pathlib import Path

JOBS = []
MIN_ROUNDS = 3
MIN_SECONDS = 0.6


def job(title, peer, floor=None):
    """`floor` is the least acceptable ratio of our speed to the peer's."""

    def register(prepare):
        JOBS.append((title, peer, floor, prepare))
        return prepare

    return register


def seconds(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def race(ours, theirs, comparable=lambda result: result):
    """The best time of each. They take turns, so that a busy moment hurts both alike."""
    if comparable(ours()) != comparable(theirs()):
        raise AssertionError("the two results differ")
    rounds = []
    while len(rounds) < MIN_ROUNDS or sum(map(sum, rounds)) < MIN_SECONDS:
        rounds.append((seconds(ours), seconds(theirs)))
    return map(min, zip(*rounds))


def measure(prepare):
    with tempfile.TemporaryDirectory() as folder:
        if not inspect.isgeneratorfunction(prepare):
            return race(*prepare(Path(folder)))
        with contextlib.contextmanager(prepare)(Path(folder)) as functions:
            return race(*functions)


def main(areas):
    here = Path(__file__).parent / "jobs"
    for area in areas or sorted(path.stem for path in here.glob("*.py")):
        # Loaded by path: an area may share its name with a standard module.
        loader = importlib.machinery.SourceFileLoader(f"bench_{area}", str(here / f"{area}.py"))
        loader.exec_module(type(sys)(loader.name))

    print("| Job | Peer | Ours (ms) | Peer (ms) | Ratio | Floor |\n|---|---|--:|--:|--:|--:|")
    for title, peer, floor, prepare in JOBS:
        ours, theirs = measure(prepare)
        ratio = theirs / ours
        verdict = "" if floor is None else f"{floor}" + (" (missed)" if ratio < floor else "")
        print(f"| {title} | {peer} | {ours * 1e3:.2f} | {theirs * 1e3:.2f} | {ratio:.2f} | {verdict} |", flush=True)
