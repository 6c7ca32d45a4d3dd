"""Runs the fuzzer's entry points, without the fuzzer, on their seeds and on the inputs that once broke something."""
import base64
import os
from pathlib import Path

from support import run, run_python

FUZZ = Path(__file__).resolve().parents[2] / "fuzz"
FINDINGS = Path(__file__).with_name("findings")


def replay(*arguments, **options):
    environment = {**os.environ, "ASAN_OPTIONS": "detect_leaks=1:max_allocation_size_mb=300"}
    return run(Path(os.environ["VANTREL_BUILD"], "fuzz", "replay"), *arguments, env=environment, **options)


def test_every_entry_survives_its_seeds_and_findings(tmp_path):
    entries = replay().decode().split()
    run_python(FUZZ / "seeds.py", tmp_path, *entries)
    for entry in entries:
        seeds = sorted((tmp_path / entry).iterdir())
        assert seeds, entry
        replay(entry, *seeds, *FINDINGS.glob(f"{entry}/*"), cwd=tmp_path)


def test_enormous_keys_are_refused_at_once(tmp_path):
    """Using them would take hours. They are too large to be found by the fuzzer, or to be kept as files."""
    number = base64.b64encode(b"\x7f" * 200_000).decode()
    for kind, fields in (("RSA", ["Modulus", "Exponent"]), ("DSA", ["P", "Q", "G", "Y", "X"])):
        content = "".join(f"<{field}>{number}</{field}>" for field in fields)
        (tmp_path / kind).write_text(f"<{kind}KeyValue>{content}</{kind}KeyValue>")
        replay("key_text", tmp_path / kind, cwd=tmp_path, timeout=120)
