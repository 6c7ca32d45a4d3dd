"""A signed message costs its size about once, however deep its multipart/signed parts nest, though every level keeps
the exact text that its signature covers. Each case runs in a fresh interpreter of its own, so that one peak hides no
other, and what the case's call adds to the peak resident size is judged."""
import os

import pytest
from mime_support import plain_text_part, signed_levels
from support import PEAKS_ARE_OURS, peak_growth

TEXT_SIZE = 10 << 20
MOST_GROWTH = 64 << 20
DEEPEST_LEVELS = 100_000
MOST_GROWTH_DEEPEST = 256 << 20

READ = """
import sys, vantrel2
path, levels = sys.argv[1], int(sys.argv[2])
with open(path, "rb") as file:
    text = file.read().decode()
"""

LOADED = READ + """
mime = vantrel2.Mime()
assert mime.LoadMime(text), mime.LastErrorText
"""

LOAD_MIME = """
mime = vantrel2.Mime()
assert mime.LoadMime(text), mime.LastErrorText
part = mime
for _ in range(levels):
    assert part.ContentType == "multipart/signed" and part.NumParts == 2
    part = part.GetPart(0)
assert part.ContentType == "text/plain" and part.NumParts == 0
"""

# An e-mail unwraps the levels as it loads: each one is taken, though none verifies.
LOAD_EMAIL = """
email = vantrel2.Email()
assert email.{}
assert email.ReceivedSigned and not email.SignaturesValid, email.LastErrorText
assert email.GetHeaderField("Content-Type") == "text/plain"
"""

UNWRAP = """
assert not mime.UnwrapSecurity() and "Not all signatures were valid" in mime.LastErrorText
assert mime.ContentType == "text/plain" and mime.GetHeaderField("X-NumPartsSigned") == str(levels)
"""

# By case: the line ends of the message, what sets it up, and what is measured.
CASES = {
    "LoadMime": ("\r\n", READ, LOAD_MIME),
    "LoadEml": ("\r\n", READ, LOAD_EMAIL.format("LoadEml(path)")),
    "SetFromMimeText": ("\r\n", READ, LOAD_EMAIL.format("SetFromMimeText(text)")),
    "UnwrapSecurity": ("\r\n", LOADED, UNWRAP),
    "GetMime": ("\r\n", LOADED, "assert mime.GetMime() == text\n"),
    # The parser reads a copy with its line ends made CRLF, from which the signed texts come.
    "LoadMime_LF": ("\n", READ, LOAD_MIME),
}

# The sanitizer's quarantine would hold on to every freed buffer.
QUARANTINE_OFF = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1"}


@pytest.fixture(scope="module")
def messages(tmp_path_factory):
    """A 10 MiB text under each number of levels, by line end and number."""
    folder, text = tmp_path_factory.mktemp("nested"), plain_text_part(TEXT_SIZE)
    files = {}
    for levels in (1, 10, 100):
        message = signed_levels(levels, text)
        for line_end, name in ("\r\n", "crlf"), ("\n", "lf"):
            files[line_end, levels] = folder / f"{levels}-{name}.eml"
            files[line_end, levels].write_bytes(message.replace("\r\n", line_end).encode())
    return files


# The loads and the write-back of a message whose levels each hold all below them; an unwrap after a load.
@pytest.mark.parametrize("levels", [1, 10, 100])
@pytest.mark.parametrize("member", CASES)
def test_nested_signed_parts_cost_their_size_once(messages, member, levels):
    line_end, setup, measured = CASES[member]
    grown, _ = peak_growth(setup, measured, messages[line_end, levels], str(levels), env=QUARANTINE_OFF)
    assert not PEAKS_ARE_OURS or grown < MOST_GROWTH, f"{member} of {levels} levels: +{grown >> 20} MiB"


# About 27 MB of levels, of which the loader parses the first 100 and keeps the rest as the body of the last.
DEEPEST_CASES = {
    "UnwrapSecurity": (READ, """
mime = vantrel2.Mime()
assert mime.LoadMime(text), mime.LastErrorText
assert "nested too deeply" in mime.LastErrorText
assert not mime.UnwrapSecurity() and "Not all signatures were valid" in mime.LastErrorText
assert mime.ContentType == "multipart/signed" and mime.NumParts == 0
"""),
    "GetMime": (LOADED, "assert mime.GetMime() == text\n"),
}


@pytest.mark.parametrize("member", DEEPEST_CASES)
def test_a_hundred_thousand_levels_stay_within_bounds(tmp_path, member):
    path = tmp_path / "deepest.eml"
    path.write_bytes(signed_levels(DEEPEST_LEVELS, plain_text_part(100)).encode())
    grown, _ = peak_growth(*DEEPEST_CASES[member], path, str(DEEPEST_LEVELS), env=QUARANTINE_OFF)
    assert not PEAKS_ARE_OURS or grown < MOST_GROWTH_DEEPEST, f"{member}: +{grown >> 20} MiB"
