"""Runs the fuzzer's entry points, without the fuzzer, on their seeds and on the inputs that once broke something."""
import os
from pathlib import Path

import pytest
from support import run, run_python

FUZZ = Path(__file__).resolve().parents[2] / "fuzz"
FINDINGS = Path(__file__).with_name("findings")


def replay(*arguments, **options):
    environment = {**os.environ, "ASAN_OPTIONS": "detect_leaks=1:max_allocation_size_mb=300"}
    return run(Path(os.environ["VANTREL_BUILD"], "fuzz", "replay"), *arguments, env=environment, **options)


def test_every_entry_has_seeds_and_runs_them(tmp_path):
    entries = replay().decode().split()
    run_python(FUZZ / "seeds.py", tmp_path, *entries)
    for entry in entries:
        seeds = sorted((tmp_path / entry).iterdir())
        assert seeds, entry
        replay(entry, *seeds, cwd=tmp_path)


@pytest.mark.parametrize("finding", sorted(str(path.relative_to(FINDINGS)) for path in FINDINGS.glob("*/*")))
def test_a_finding_stays_mended(tmp_path, finding):
    replay(Path(finding).parent, FINDINGS / finding, cwd=tmp_path)
