"""Reading and deleting over POP3, against Dovecot: what the maildir still holds is the judge of every deletion."""
import pytest
from peers.dovecot import PASSWORD, USER, dovecot
from support import configured, fails, succeeds
from vantrel2 import MailMan, StringArray

MESSAGES = [
    b"From: a@example.com\r\nSubject: one\r\n\r\nfirst body\r\n",
    b"From: b@example.com\r\nSubject: two\r\nVNX-FileDistList: /etc/passwd\r\n\r\n.a dot\r\n.\r\n..two\r\n",
    b"From: c@example.com\r\nSubject: three\r\n\r\n" + b"line of the third message\r\n" * 2000,
]


@pytest.fixture(scope="module")
def server():
    with dovecot() as running:
        yield running


@pytest.fixture
def mailbox(server):
    for folder in ["new", "cur"]:
        for path in (server.maildir / folder).iterdir():
            path.unlink()
    server.deliver(*MESSAGES)
    return server


def reader(server, **settings):
    settings = {"MailPort": server.pop3, **settings}
    return configured(MailMan(), MailHost="127.0.0.1", PopUsername=USER, PopPassword=PASSWORD, ReadTimeout=10,
                      VerboseLogging=True, **settings)


def uidls(ours):
    array = ours.GetUidls()
    return [array.GetString(i) for i in range(array.Count)]


@pytest.mark.parametrize("settings", [{}, {"UseApop": True}, {"Pop3Stls": True}, {"PopSsl": True}])
def test_read_the_mailbox(mailbox, settings):
    if settings.get("PopSsl"):
        settings["MailPort"] = mailbox.pop3s
    ours = reader(mailbox, **settings)
    assert ours.GetMailboxCount() == 3
    assert ours.GetMailboxSize() == sum(len(message) for message in MESSAGES)
    ids = uidls(ours)
    assert len(ids) == 3
    for uidl, message in zip(ids, MESSAGES):
        assert bytes(ours.FetchMime(uidl)) == message
    assert ("APOP " in ours.Pop3SessionLog) == bool(settings.get("UseApop"))
    assert PASSWORD not in ours.Pop3SessionLog and PASSWORD not in ours.LastErrorText
    if not settings.get("UseApop"):
        assert "PASS ****" in ours.Pop3SessionLog
    assert ours.Pop3SessionId == 1 and ours.IsPop3Connected


def test_fetched_emails_carry_their_uidl_and_no_internal_fields(mailbox):
    ours = reader(mailbox)
    ids = uidls(ours)
    full = ours.FetchEmail(ids[1])
    mime = full.GetMime()
    assert f"X-UIDL: {ids[1]}" in mime and "VNX-" not in mime and "VNZ-HeaderOnly" not in mime
    header = ours.FetchSingleHeader(0, 3)
    text = header.GetMime()
    assert "VNZ-HeaderOnly: true" in text and f"VNZ-Size: {len(MESSAGES[2])}" in text and f"X-UIDL: {ids[2]}" in text
    assert "Subject: three" in ours.GetFullEmail(header).GetMime()
    assert bytes(ours.FetchMimeByMsgnum(1)) == MESSAGES[0]


def test_mailbox_summary(mailbox):
    ours = reader(mailbox)
    xml = ours.GetMailboxInfoXml()
    ids = uidls(ours)
    assert xml.startswith(f'<mailbox count="3" size="{sum(map(len, MESSAGES))}">\r\n') and xml.endswith("</mailbox>")
    for uidl, message in zip(ids, MESSAGES):
        assert f'<email uidl="{uidl}" size="{len(message)}" />\r\n' in xml


def test_deletion_waits_for_quit(mailbox):
    ours = reader(mailbox, ImmediateDelete=False)
    ids = uidls(ours)
    succeeds(ours, ours.DeleteByUidl(ids[0]))
    fails(ours, ours.DeleteByUidl(ids[0]))  # already marked in this session
    succeeds(ours, ours.Pop3EndSessionNoQuit())
    assert len(mailbox.stored()) == 3, "a close without QUIT keeps the messages"
    succeeds(ours, ours.DeleteByUidl(ids[0]))
    succeeds(ours, ours.Pop3EndSession())
    assert mailbox.stored() == MESSAGES[1:]


def test_immediate_delete(mailbox):
    ours = reader(mailbox)
    ids = uidls(ours)
    wanted = StringArray()
    for uidl in [ids[2], "no-such-uidl", ids[0]]:
        wanted.Append(uidl)
    succeeds(ours, ours.DeleteMultiple(wanted))
    assert mailbox.stored() == [MESSAGES[1]] and not ours.IsPop3Connected
    succeeds(ours, ours.DeleteEmail(ours.FetchEmail(ids[1])))
    assert mailbox.stored() == []


def test_transfer_deletes_only_what_it_returns(mailbox):
    ours = reader(mailbox)
    ids = uidls(ours)
    wanted = StringArray()
    for uidl in [ids[1], "missing"]:
        wanted.Append(uidl)
    texts = ours.TransferMultipleMime(wanted)
    assert texts.Count == 1 and texts.GetString(0).encode() == MESSAGES[1]
    assert mailbox.stored() == [MESSAGES[0], MESSAGES[2]]


def test_session_rules(mailbox):
    ours = reader(mailbox)
    fails(ours, ours.DeleteByMsgnum(1))
    assert "Must have a POP3 session already established." in ours.LastErrorText and not ours.IsPop3Connected
    succeeds(ours, ours.Pop3EndSession())
    assert ours.CheckMail() == 3 and ours.Pop3SendRawCommand("NOOP", "").startswith("+OK")
    assert "\r\n.\r\n" in ours.Pop3SendRawCommand("CAPA", "")
    ours.PopPassword = "wrong"
    ours.MailHost = "127.0.0.1"  # the same host keeps the session
    assert ours.GetMailboxCount() == 3
    assert not ours.VerifyPopLogin() and ours.GetMailboxCount() == -1


def subjects(bundle):
    return [bundle.GetEmail(i).GetMime().split("Subject: ")[1].split("\r\n")[0] for i in range(bundle.MessageCount)]


def test_bundles_by_position(mailbox):
    ours = reader(mailbox, MaxCount=2)
    assert subjects(ours.GetAllHeaders(1)) == ["one", "two"], "the first MaxCount messages"
    assert subjects(ours.CopyMail()) == ["two", "three"], "the last MaxCount messages"
    assert subjects(ours.GetHeaders(0, 2, 0)) == ["three"]
    assert len(mailbox.stored()) == 3


def test_transfer_mail_deletes_only_what_passes_the_filter(mailbox):
    ours = reader(mailbox, Filter='subject like "*t*"')
    assert subjects(ours.TransferMail()) == ["two", "three"]
    assert mailbox.stored() == [MESSAGES[0]]


def test_bundle_fetch_and_delete(mailbox):
    ours = reader(mailbox, ImmediateDelete=False)
    ids = uidls(ours)
    wanted = StringArray()
    for uidl in [ids[2], "unknown", ids[0]]:
        wanted.Append(uidl)
    assert subjects(ours.FetchMultiple(wanted)) == ["three", "one"]
    headers = ours.FetchMultipleHeaders(wanted, 0)
    assert subjects(headers) == ["three", "one"]
    succeeds(ours, ours.DeleteBundle(headers))
    assert len(mailbox.stored()) == 3
    succeeds(ours, ours.Pop3EndSession())
    assert mailbox.stored() == [MESSAGES[1]]


def test_mime_that_is_not_utf8_comes_back_as_text(mailbox):
    latin1 = b"From: d@example.com\r\nSubject: caf\xe9\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\nna\xefve\r\n"
    mailbox.deliver(latin1)
    ours = reader(mailbox)
    ids = uidls(ours)
    wanted = StringArray()
    wanted.Append(ids[3])
    texts = ours.FetchMultipleMime(wanted)
    assert texts.Count == 1 and texts.GetString(0).encode("latin-1") == latin1


def test_a_message_cannot_name_another_for_deletion(mailbox):
    """An X-UIDL field that a message brings along names no message of this mailbox."""
    ours = reader(mailbox)
    first = uidls(ours)[0]
    succeeds(ours, ours.Pop3EndSession())
    mailbox.deliver(b"From: d@example.com\r\nSubject: four\r\nX-UIDL: " + first.encode() + b"\r\n\r\nfourth\r\n")
    succeeds(ours, ours.Pop3BeginSession())
    fourth = ours.FetchByMsgnum(4)
    assert fourth is not None and fourth.Subject == "four" and fourth.GetHeaderField("X-UIDL") != first
    ours.DeleteEmail(fourth)
    succeeds(ours, ours.Pop3EndSession())
    assert MESSAGES[0] in mailbox.stored()
