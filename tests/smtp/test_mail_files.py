"""Loading stored mail: mbox files judged by Python's mailbox module."""
import mailbox

import pytest
from support import configured
from vantrel2 import MailMan

MESSAGES = [f"From: s{n}@example.com\nSubject: number {n}\n\nbody {n}\nFrom the middle of a line\n>From quoted\n"
            for n in range(3)]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_mbox_gives_the_messages_that_python_reads(tmp_path, line_end):
    path = tmp_path / "box.mbox"
    box = mailbox.mbox(path)
    for text in MESSAGES:
        box.add(text)
    box.flush()
    path.write_bytes(path.read_bytes().replace(b"\n", line_end.encode()))
    ours = MailMan()
    bundle = ours.LoadMbx(str(path))
    theirs = list(mailbox.mbox(path)) if line_end == "\n" else list(mailbox.mbox(tmp_path / "box.mbox"))
    assert bundle.MessageCount == len(theirs) == 3
    for i in range(3):
        assert f"Subject: number {i}" in bundle.GetEmail(i).GetMime()
    filtered = configured(MailMan(), Filter='subject like "*1"').LoadMbx(str(path))
    assert filtered.MessageCount == 1 and "number 1" in filtered.GetEmail(0).GetMime()


def test_missing_mbox_gives_an_empty_bundle(tmp_path):
    ours = MailMan()
    bundle = ours.LoadMbx(str(tmp_path / "missing"))
    assert bundle.MessageCount == 0 and ours.LastMethodSuccess


def test_load_mime_and_eml(tmp_path):
    ours = MailMan()
    text = "From: a@example.com\r\nSubject: saved\r\n\r\nbody\r\n"
    assert "Subject: saved" in ours.LoadMime(text).GetMime()
    (tmp_path / "saved.eml").write_text(text, newline="")
    assert "Subject: saved" in ours.LoadEml(str(tmp_path / "saved.eml")).GetMime()
    assert ours.LoadEml(str(tmp_path / "missing.eml")) is None and not ours.LastMethodSuccess
