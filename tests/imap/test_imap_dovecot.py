"""The IMAP client against Dovecot, with Python's imaplib on the same mailbox as the judge in both directions."""
import email
import imaplib
import threading
import time

import pytest
from peers.dovecot import PASSWORD, USER, dovecot
from support import configured, fails, succeeds
from vantrel2 import Email, Imap, MessageSet

ATTACHMENT = bytes(range(256)) * 40
MIXED = (
    b"From: c@example.com\r\nSubject: with attachment\r\nMIME-Version: 1.0\r\n"
    b'Content-Type: multipart/mixed; boundary="BOUND"\r\n\r\n'
    b"--BOUND\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nthe text part\r\n"
    b'--BOUND\r\nContent-Type: application/octet-stream; name="data.bin"\r\n'
    b'Content-Disposition: attachment; filename="data.bin"\r\nContent-Transfer-Encoding: base64\r\n\r\n'
    + __import__("base64").encodebytes(ATTACHMENT).replace(b"\n", b"\r\n")
    + b"--BOUND--\r\n"
)
MESSAGES = [
    b"From: a@example.com\r\nSubject: one\r\nvnx-imap-uid: 999\r\n\r\nfirst body\r\n",
    # Header lines that look like the server's own words, and lines that end as a literal's announcement does.
    b"From: b@example.com\r\nSubject: two\r\nX-Trap: * 3 EXPUNGE\r\nX-Other: aaac OK FLAGS (\\Deleted) UID 7\r\n"
    b"X-Literal: looks like {5}\r\n\r\n"
    b"* BYE trick\r\naaab OK done\r\n* 2 FETCH (BODY[] {12}\r\nshort {3}\r\n",
    MIXED,
    b"From: d@example.com\r\nSubject: four\r\n\r\n" + b"a longer line of the fourth message\r\n" * 3000,
]


@pytest.fixture(scope="module")
def server():
    with dovecot() as running:
        yield running


def peer(server):
    """imaplib, logged in and with INBOX selected."""
    other = imaplib.IMAP4("127.0.0.1", server.imap)
    other.login(USER, PASSWORD)
    other.select("INBOX")
    return other


def emptied(other):
    typ, data = other.select("INBOX")
    if int(data[0]) > 0:
        other.store("1:*", "+FLAGS", "\\Deleted")
        other.expunge()


@pytest.fixture
def mailbox(server):
    """INBOX holds MESSAGES, with UIDs that are not the sequence numbers: two were expunged first."""
    other = peer(server)
    typ, data = other.list()
    for line in data:
        name = line.decode().rsplit(' "." ', 1)[-1]
        if name.strip('"') != "INBOX":
            other.delete(name)
    emptied(other)
    for filler in [b"Subject: filler\r\n\r\nx\r\n"] * 2:
        other.append("INBOX", None, None, filler)
    emptied(other)
    for message in MESSAGES:
        other.append("INBOX", None, None, message)
    other.logout()
    return server


def client(server, **settings):
    ours = configured(Imap(), Port=server.imap, ReadTimeout=10, KeepSessionLog=True, VerboseLogging=True, **settings)
    succeeds(ours, ours.Connect("127.0.0.1"))
    return ours


def logged_in(server, **settings):
    ours = client(server, **settings)
    succeeds(ours, ours.Login(USER, PASSWORD))
    succeeds(ours, ours.SelectMailbox("INBOX"))
    return ours


def uids_of(other):
    other.noop()  # so that this session sees what others expunged
    typ, data = other.uid("SEARCH", None, "ALL")
    return [int(n) for n in data[0].split()]


@pytest.mark.parametrize("transport", ["plain", "starttls", "implicit"])
@pytest.mark.parametrize("method", ["LOGIN", "PLAIN", "CRAM-MD5", "DIGEST-MD5"])
def test_connect_and_log_in(mailbox, transport, method):
    settings = {"Port": mailbox.imap, "StartTls": transport == "starttls"}
    if transport == "implicit":
        settings.update(Port=mailbox.imaps, Ssl=True, AutoFix=False)
    ours = configured(Imap(), ReadTimeout=10, KeepSessionLog=True, VerboseLogging=True, AuthMethod=method, **settings)
    succeeds(ours, ours.Connect("127.0.0.1"))
    assert "OK" in ours.LastResponse and not ours.IsLoggedIn()
    succeeds(ours, ours.Login(USER, PASSWORD))
    assert ours.IsLoggedIn() and ours.LoggedInUser == USER
    assert ours.LastCommand.startswith("aaa")
    for text in [ours.SessionLog, ours.LastCommand, ours.LastErrorText]:
        assert PASSWORD not in text
    succeeds(ours, ours.SelectMailbox("INBOX"))
    assert ours.NumMessages == len(MESSAGES)
    assert ours.Logout() and not ours.IsLoggedIn()
    assert ours.Disconnect() and not ours.IsConnected()


def test_login_secure(mailbox):
    from vantrel2 import SecureString
    login, password = SecureString(), SecureString()
    login.Append(USER)
    password.Append(PASSWORD)
    ours = client(mailbox, AuthMethod="PLAIN")
    succeeds(ours, ours.LoginSecure(login, password))
    assert ours.LoggedInUser == USER and PASSWORD not in ours.SessionLog


def test_wrong_password_and_fresh_connection_state(mailbox):
    ours = client(mailbox)
    fails(ours, ours.Login(USER, "wrong"))
    assert not ours.IsLoggedIn() and ours.LoggedInUser == ""
    assert "NO" in ours.LastResponse
    succeeds(ours, ours.Login(USER, PASSWORD))
    succeeds(ours, ours.SelectMailbox("INBOX"))
    succeeds(ours, ours.Connect("127.0.0.1"))
    # A new connection is a new session.
    assert not ours.IsLoggedIn() and ours.SelectedMailbox == ""
    assert not ours.Search("ALL", True)


def test_tags_start_at_aaab():
    ours = Imap()
    assert ours.Port == 143 and ours.AuthMethod == "LOGIN" and ours.SearchCharset == "UTF-8"
    assert ours.SeparatorChar == "." and ours.ReadTimeout == 60 and ours.SendBufferSize == 32767
    assert ours.AutoFix and ours.AppendSeen and ours.AutoDownloadAttachments
    assert not (ours.Ssl or ours.StartTls or ours.PeekMode or ours.KeepSessionLog or ours.IsConnected())
    ours.SendBufferSize = 0
    assert ours.SendBufferSize == 65535
    ours.SendBufferSize = 10
    assert ours.SendBufferSize == 300
    ours.SeparatorChar = " / "
    assert ours.SeparatorChar == "/"
    ours.SearchCharset = " utf-8 "
    assert ours.SearchCharset == "UTF-8"
    ours.Port = 0
    assert ours.Port == 143


def test_search_and_fetch_whole_messages(mailbox):
    ours = logged_in(mailbox)
    other = peer(mailbox)
    uids = uids_of(other)
    found = succeeds(ours, ours.Search("ALL", True))
    assert [found.GetId(i) for i in range(found.Count)] == uids and found.HasUids
    assert uids[0] != 1
    for index, (uid, message) in enumerate(zip(uids, MESSAGES)):
        fetched = succeeds(ours, ours.FetchSingle(uid, True))
        assert fetched.GetHeaderField("vnx-imap-uid") == str(uid)
        assert fetched.GetHeaderField("vnx-imap-isUid") == "YES"
        by_number = succeeds(ours, ours.FetchSingleBd(index + 1, False, __import__("vantrel2").BinData()))
        mime = succeeds(ours, ours.FetchSingleAsMime(uid, True))
        typ, data = other.uid("FETCH", str(uid), "(BODY.PEEK[])")
        assert mime.encode() == data[0][1] == message
    # The message's own vnx-imap-uid does not survive.
    first = ours.FetchSingle(uids[0], True)
    assert first.GetHeaderField("vnx-imap-uid") == str(uids[0])
    # The trap lines inside the second message are data, not answers.
    second = ours.FetchSingle(uids[1], True)
    assert "BYE trick" in second.Body and ours.IsConnected()
    fails(ours, ours.FetchSingle(0, False), "sequence numbers begin at 1")
    assert ours.FetchSingle(uids[-1] + 50, True) is None


def test_fetch_headers_of_many(mailbox):
    ours = logged_in(mailbox)
    other = peer(mailbox)
    uids = uids_of(other)
    wanted = MessageSet()
    for uid in reversed(uids):
        wanted.InsertId(uid)
    wanted.InsertId(uids[-1] + 100)  # no such message
    bundle = succeeds(ours, ours.FetchHeaders(wanted))
    assert bundle.MessageCount == len(MESSAGES)
    subjects = {bundle.GetEmail(i).Subject: bundle.GetEmail(i) for i in range(bundle.MessageCount)}
    assert set(subjects) == {"one", "two", "with attachment", "four"}
    mixed = subjects["with attachment"]
    assert mixed.GetHeaderField("vnx-imap-numAttach") == "1"
    assert mixed.GetHeaderField("vnx-imap-attach-nm-1") == "data.bin"
    assert mixed.GetHeaderField("vnx-imap-attach-pt-1") == "2"
    assert subjects["one"].GetHeaderField("vnx-imap-uid") == str(uids[0])
    assert subjects["two"].GetHeaderField("X-Literal") == "looks like {5}"
    sequence = succeeds(ours, ours.FetchSequenceHeaders(2, 2))
    assert [sequence.GetEmail(i).Subject for i in range(2)] == ["two", "with attachment"]


def test_bundles_pair_by_number(mailbox):
    ours = logged_in(mailbox, AutoDownloadAttachments=False)
    uids = uids_of(peer(mailbox))
    wanted = MessageSet()
    for uid in [uids[2], uids[-1] + 7, uids[0]]:
        wanted.InsertId(uid)
    bundle = succeeds(ours, ours.FetchBundle(wanted))
    assert [bundle.GetEmail(i).Subject for i in range(bundle.MessageCount)] == ["with attachment", "one"]
    assert bundle.GetEmail(0).GetHeaderField("vnx-imap-numAttach") == "1"
    mimes = succeeds(ours, ours.FetchBundleAsMime(wanted))
    assert mimes.Count == 2
    failed, fetched = MessageSet(), MessageSet()
    chunk = succeeds(ours, ours.FetchChunk(3, 4, failed, fetched))
    assert chunk.MessageCount == 2
    assert failed.ToCompactString() == "5:6" and fetched.ToCompactString() == "3:4"
    all_uids = succeeds(ours, ours.GetAllUids())
    assert all_uids.ToCommaSeparatedStr() == ",".join(map(str, uids))


def test_attachments_on_demand(mailbox):
    ours = logged_in(mailbox, AutoDownloadAttachments=False)
    uid = uids_of(peer(mailbox))[2]
    fetched = succeeds(ours, ours.FetchSingle(uid, True))
    assert fetched.NumAttachments == 0 and fetched.GetHeaderField("vnx-imap-attach-enc-1").upper() == "BASE64"
    assert "the text part" in fetched.GetPlainTextBody()
    assert ours.GetMailNumAttach(fetched) == 1 and ours.GetMailAttachSize(fetched, 0) > 0
    assert ours.GetMailAttachFilename(fetched, 0) == "data.bin"
    assert bytes(succeeds(ours, ours.FetchAttachmentBytes(fetched, 0))) == ATTACHMENT
    header = succeeds(ours, ours.FetchSingleHeader(uid, True))
    assert bytes(succeeds(ours, ours.FetchAttachmentBytes(header, 0))) == ATTACHMENT
    whole = configured(ours, AutoDownloadAttachments=True).FetchSingle(uid, True)
    assert whole.NumAttachments == 1 and whole.GetHeaderField("vnx-imap-numAttach") == ""
    assert bytes(ours.FetchAttachmentBytes(whole, 0)) == ATTACHMENT


def test_attachment_saved_under_its_last_name_component(mailbox, tmp_path):
    ours = logged_in(mailbox, AutoDownloadAttachments=False)
    uid = uids_of(peer(mailbox))[2]
    fetched = ours.FetchSingle(uid, True)
    fetched.AddHeaderField("vnx-imap-attach-nm-1", "../../escape/evil.bin")
    succeeds(ours, ours.FetchAttachment(fetched, 0, str(tmp_path)))
    assert (tmp_path / "evil.bin").read_bytes() == ATTACHMENT
    assert sorted(p.name for p in tmp_path.iterdir()) == ["evil.bin"]


def test_flags_copy_move_and_expunge(mailbox):
    ours = logged_in(mailbox)
    other = peer(mailbox)
    uids = uids_of(other)
    succeeds(ours, ours.SetFlag(uids[0], True, "Seen", 1))
    succeeds(ours, ours.SetFlag(2, False, "$Junk", 1))
    typ, data = other.uid("FETCH", f"{uids[0]},{uids[1]}", "(FLAGS)")
    flags = b" ".join(data)
    assert b"\\Seen" in flags and b"$Junk" in flags
    assert "\\Seen" in succeeds(ours, ours.FetchFlags(uids[0], True))
    fetched = ours.FetchSingle(uids[3], True)
    succeeds(ours, ours.SetMailFlag(fetched, "flagged", 1))
    assert fetched.GetHeaderField("vnx-imap-flagged") == "YES" and ours.GetMailFlag(fetched, "\\Flagged") == 1
    succeeds(ours, ours.RefetchMailFlags(fetched))
    assert "\\Flagged" in fetched.GetHeaderField("vnx-imap-flags")

    succeeds(ours, ours.CreateMailbox("Archive"))
    succeeds(ours, ours.Copy(uids[1], True, "Archive"))
    moving = MessageSet()
    moving.InsertId(uids[2])
    succeeds(ours, ours.MoveMessages(moving, "Archive"))
    other.select("Archive")
    typ, data = other.search(None, "ALL")
    assert len(data[0].split()) == 2
    other.select("INBOX")
    assert len(uids_of(other)) == 3
    marked = MessageSet()
    marked.InsertId(uids[0])
    succeeds(ours, ours.SetFlags(marked, "Deleted", 1))
    succeeds(ours, ours.Expunge())
    assert uids_of(other) == [uids[1], uids[3]]
    succeeds(ours, ours.CopySequence(1, 2, "Archive"))
    succeeds(ours, ours.ExpungeAndClose())
    assert ours.SelectedMailbox == ""
    assert not ours.Expunge()


def test_append_and_status(mailbox):
    ours = logged_in(mailbox)
    message = b"From: z@example.com\r\nDate: Tue, 5 Jan 2021 10:20:30 -0800\r\nSubject: appended\r\n\r\nbody \xc3\xa9\r\n"
    succeeds(ours, ours.AppendMimeWithFlags("INBOX", message.decode(), True, True, False, False))
    other = peer(mailbox)
    uid = ours.AppendUid
    assert uid == max(uids_of(other)) and ours.UidValidity > 0
    typ, data = other.uid("FETCH", str(uid), "(FLAGS INTERNALDATE BODY.PEEK[])")
    assert data[0][1] == message
    assert b"\\Flagged" in data[0][0] and b"05-Jan-2021 18:20:30 +0000" in data[0][0]
    fetched = ours.FetchSingle(uid, True)
    succeeds(ours, ours.AppendMail("INBOX", fetched))
    other.noop()
    typ, data = other.uid("FETCH", str(ours.AppendUid), "(FLAGS BODY.PEEK[])")
    assert b"vnx-" not in data[0][1].lower() and b"appended" in data[0][1]
    status = succeeds(ours, ours.GetMailboxStatus("INBOX"))
    assert status.startswith("<status messages=\"6\"") and "uidnext=" in status
    quota = succeeds(ours, ours.GetQuotaRoot("INBOX"))
    assert '"QUOTAROOT":{"mailbox":"INBOX","root":"User quota"}' in quota
    assert '"resource":"STORAGE"' in quota
    fails(ours, ours.AppendMimeWithDateStr("Subject: wrong\r\n\r\nx", "INBOX", ""), "wrong argument")


@pytest.mark.parametrize("name", ["Entwürfe", 'say "hi" \\ there', "Sent Items"])
def test_mailbox_names(mailbox, name):
    ours = logged_in(mailbox)
    succeeds(ours, ours.CreateMailbox(name))
    other = peer(mailbox)
    typ, data = other.list()
    listed = b"\n".join(data)
    if name == "Entwürfe":
        assert b"Entw&APw-rfe" in listed
    boxes = succeeds(ours, ours.ListMailboxes("", "*"))
    names = [boxes.GetName(i) for i in range(boxes.Count)]
    assert name in names and "INBOX" in names
    assert boxes.GetMailboxIndex("inbox") >= 0
    succeeds(ours, ours.SelectMailbox(name))
    succeeds(ours, ours.AppendMime(name, "Subject: in box\r\n\r\nx\r\n"))
    succeeds(ours, ours.RenameMailbox(name, name + "2"))
    succeeds(ours, ours.DeleteMailbox(name + "2"))


def test_sort_thread_and_capability(mailbox):
    ours = logged_in(mailbox)
    capabilities = succeeds(ours, ours.Capability())
    assert ours.HasCapability("sort", capabilities) and not ours.HasCapability("IMAP4", capabilities)
    ordered = succeeds(ours, ours.Sort("(REVERSE SUBJECT)", "UTF-8", "ALL", False))
    assert ordered.ToCommaSeparatedStr() == "3,2,1,4"
    threads = succeeds(ours, ours.ThreadCmd("REFERENCES", "UTF-8", "ALL", False))
    assert threads.Emit() == '{"threads":[[1],[2],[3],[4]]}'
    assert not ours.Sort("(NOSUCHKEY)", "UTF-8", "ALL", False)
    found = succeeds(ours, ours.Search('SUBJECT "attachment"', False))
    assert found.ToCompactString() == "3"


def test_non_ascii_search(mailbox):
    ours = logged_in(mailbox)
    other = peer(mailbox)
    other.append("INBOX", None, None, "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n\r\nx\r\n".encode())
    succeeds(ours, ours.Noop())
    for criteria in ["SUBJECT Grüße", 'SUBJECT "Grüße"']:
        found = succeeds(ours, ours.Search(criteria, False))
        assert found.ToCompactString() == "5", ours.LastResponse


def test_idle_reports_new_mail(mailbox):
    ours = logged_in(mailbox)
    assert not ours.IdleCheck(0)
    succeeds(ours, ours.IdleStart())
    assert succeeds(ours, ours.IdleCheck(0)) == "<idle></idle>"
    other = peer(mailbox)
    other.append("INBOX", None, None, b"Subject: while idle\r\n\r\nx\r\n")
    seen = ""
    for _ in range(50):
        seen += ours.IdleCheck(200)
        if "<exists>5</exists>" in seen:
            break
    assert "<exists>5</exists>" in seen
    succeeds(ours, ours.IdleDone())
    # The message came after the selection, so the new-mail check finds it.
    fresh = succeeds(ours, ours.CheckForNewEmail())
    assert fresh.Count == 1


def test_check_for_new_email(mailbox):
    ours = logged_in(mailbox)
    peer(mailbox).append("INBOX", None, None, b"Subject: new one\r\n\r\nx\r\n")
    fresh = succeeds(ours, ours.CheckForNewEmail())
    assert fresh.Count == 1 and fresh.HasUids
    assert ours.FetchSingle(fresh.GetId(0), True).Subject == "new one"


def test_server_certificate(mailbox):
    plain = client(mailbox)
    assert plain.GetSslServerCert() is None and "No SSL server certificate" in plain.LastErrorText
    secure = configured(Imap(), Port=mailbox.imaps, Ssl=True, AutoFix=False, ReadTimeout=10)
    succeeds(secure, secure.Connect("127.0.0.1"))
    cert = succeeds(secure, secure.GetSslServerCert())
    assert "localhost" in cert.SubjectCN and not secure.SslServerCertVerified


@pytest.mark.parametrize("port, autofix, message, fixed", [
    (995, True, "Port 995 is for POP3 over SSL/TLS", (993, True, False)),
    (110, True, "Port 110 is for POP3", (143, False, False)),
    (110, False, "Port 110 is the POP3 port, not IMAP.", (110, False, False)),
    (25, True, "Port 25 is the SMTP port, not IMAP.", (25, False, False)),
    (587, True, "Port 587 is the SMTP port, not IMAP.", (587, False, False)),
])
def test_autofix_and_wrong_ports(port, autofix, message, fixed):
    ours = configured(Imap(), Port=port, AutoFix=autofix, StartTls=port == 995, ReadTimeout=1, ConnectTimeout=1)
    ours.Connect("127.0.0.1")
    assert message in ours.LastErrorText
    assert (ours.Port, ours.Ssl, ours.StartTls) == fixed
