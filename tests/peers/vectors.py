"""The published test vectors that python3-cryptography-vectors collects."""
from pathlib import Path

import cryptography_vectors

ROOT = Path(cryptography_vectors.__file__).parent


def records(pattern, last):
    """The "name = value" records of the matching files, with names in lower case.

    A record ends at one of the names in `last`, keeps earlier values that it does not set anew, and has its
    [heading] under "section" and its last name under "last".
    """
    found = []
    for path in sorted(ROOT.glob(pattern)):
        values = {}
        for line in map(str.strip, path.read_text().splitlines()):
            if line.startswith("["):
                values["section"] = line.strip("[]")
            elif line and not line.startswith("#"):
                name, _, value = line.partition("=")
                name = name.strip().lower()
                values[name] = value.strip()
                if name in last.split():
                    found.append({**values, "last": name})
    assert found, pattern
    return found
