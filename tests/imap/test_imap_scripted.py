"""Scripted IMAP servers: unsolicited and imitating lines, cut and absurd literals, deep nesting, refusals, and the
exact bytes that the client sends."""
import os
import re
import threading
import time
from pathlib import Path

import pytest
from peers.tcp import receive_exactly, receive_until, serving
from support import PEAKS_ARE_OURS, configured, fails, peak_growth, succeeds
from vantrel2 import Imap, MessageSet

MESSAGE = b"From: a@example.com\r\nSubject: hi\r\n\r\nbody\r\n"


class Script:
    """Answers each command with `answers[verb](tag, line)`; records every line received."""

    def __init__(self, **answers):
        self.answers = {"LOGIN": lambda tag, line: f"{tag} OK logged in\r\n",
                        "SELECT": lambda tag, line: f"* 3 EXISTS\r\n* OK [UIDNEXT 40] x\r\n* OK [UIDVALIDITY 7] x\r\n"
                                                    f"{tag} OK [READ-WRITE] selected\r\n",
                        **answers}
        self.received = []

    def __call__(self, connection):
        connection.sendall(b"* OK scripted\r\n")
        while line := receive_until(connection, b"\r\n"):
            self.received.append(line)
            match = re.match(rb"(\S+) (?:UID )?(\S+)", line)
            if not match:
                continue
            tag, verb = match.group(1).decode(), match.group(2).decode().upper()
            answer = self.answers.get(verb, lambda tag, line: f"{tag} OK done\r\n")(tag, line)
            if answer is None:
                return
            connection.sendall(answer if isinstance(answer, bytes) else answer.encode())


def session(script, select=True, **settings):
    with_timeout = {"ReadTimeout": 2, **settings}
    return script, configured(Imap(), **with_timeout)


@pytest.fixture
def run():
    """Connects to a scripted server, logs in and selects; gives the client."""
    servers = []

    def start(script, select=True, **settings):
        context = serving(script)
        port = context.__enter__()
        servers.append(context)
        ours = configured(Imap(), **{"Port": port, "AutoFix": False, "ReadTimeout": 2, "KeepSessionLog": True,
                                     **settings})
        succeeds(ours, ours.Connect("127.0.0.1"))
        succeeds(ours, ours.Login("user", "Secret-pw1"))
        if select:
            succeeds(ours, ours.SelectMailbox("INBOX"))
        return ours

    yield start
    for context in servers:
        context.__exit__(None, None, None)


def fetch_answer(body):
    return lambda tag, line: (f"* 1 FETCH (UID 5 FLAGS (\\Seen) INTERNALDATE \"01-Jan-2020 00:00:00 +0000\" "
                              f"BODY[] {{{len(body)}}}\r\n").encode() + body + f")\r\n{tag} OK done\r\n".encode()


def test_literal_data_that_imitates_answers(run):
    body = b"Subject: x\r\nX: * 1 FETCH (FLAGS (\\Deleted))\r\n\r\naaad OK fake\r\n* BYE fake\r\n"
    script = Script(FETCH=lambda tag, line: b"* 2 FETCH (FLAGS (\\Draft) UID 99)\r\n" + fetch_answer(body)(tag, line))
    ours = run(script)
    fetched = succeeds(ours, ours.FetchSingle(5, True))
    assert fetched.GetHeaderField("vnx-imap-uid") == "5"
    assert fetched.GetHeaderField("vnx-imap-flags") == "\\Seen"
    assert fetched.GetHeaderField("vnx-imap-internaldate") == "01-Jan-2020 00:00:00 +0000"
    assert "aaad OK fake" in fetched.Body and ours.IsConnected()
    assert "(%d bytes)" % len(body) in ours.SessionLog


def test_untagged_lines_during_a_fetch(run):
    # Free text that ends in braces is no literal; a flags update of another kind names no UID and is not ours.
    body = b"Subject: x\r\n\r\nbody\r\n"
    unsolicited = b"* 3 EXPUNGE\r\n* 4 EXISTS\r\n* OK [ALERT] maintenance {tonight}\r\n* 1 FETCH (FLAGS (\\Deleted))\r\n"
    script = Script(FETCH=lambda tag, line: unsolicited + fetch_answer(body)(tag, line),
                    NOOP=lambda tag, line: f"* OK still here {{}}\r\n{tag} OK done {{noop}}\r\n")
    ours = run(script)
    fetched = succeeds(ours, ours.FetchSingle(5, True))
    assert fetched.GetHeaderField("vnx-imap-flags") == "\\Seen" and fetched.Body == "body\r\n"
    succeeds(ours, ours.Noop())
    assert ours.IsConnected()


def test_a_late_answer_is_not_taken_for_the_next(run):
    # A read that times out closes the connection, so the next command cannot collect the late lines.
    answers = iter([(1.5, "1 2 3"), (0, "9")])

    def search(tag, line):
        delay, ids = next(answers)
        time.sleep(delay)
        return f"* SEARCH {ids}\r\n{tag} OK done\r\n"

    ours = run(Script(SEARCH=search), ReadTimeout=1)
    assert ours.Search("ALL", False) is None and not ours.IsConnected()
    time.sleep(1)
    assert ours.Search("ALL", False) is None


@pytest.mark.parametrize("announced", [b"{99999999999999}", b"{-5}", b"{12x}", b"{5000000000}"])
def test_absurd_literal_sizes_fail_cleanly(run, announced):
    script = Script(FETCH=lambda tag, line: b"* 1 FETCH (UID 5 BODY[] " + announced + b"\r\nabc")
    ours = run(script)
    fails(ours, ours.FetchSingle(5, True), "literal")


def test_cut_literal_fails(run):
    script = Script(FETCH=lambda tag, line: b"* 1 FETCH (UID 5 BODY[] {1000}\r\nonly a little")
    ours = run(script, ReadTimeout=1)
    fails(ours, ours.FetchSingle(5, True))


def test_deep_bodystructure_fails_without_crash(run):
    nested = b"(" * 10000 + b'"text" "plain" NIL NIL NIL "7bit" 1 1' + b")" * 10000
    header = b"Subject: deep\r\n\r\n"

    def answer(tag, line):
        return (b"* 1 FETCH (UID 5 FLAGS () RFC822.SIZE 10 BODYSTRUCTURE " + nested +
                b" BODY[HEADER] {%d}\r\n" % len(header) + header + b")\r\n" + f"{tag} OK\r\n".encode())

    ours = run(Script(FETCH=answer))
    fails(ours, ours.FetchSingleHeader(5, True), "Malformed FETCH response.")
    assert ours.IsConnected()
    # Within what the response reader skips, the structure's own limit of 40 levels holds.
    nested = b"(" * 41 + b'("text" "plain" NIL NIL NIL "7bit" 1 1)' + b' "mixed")' * 41
    fails(ours, ours.FetchSingleHeader(5, True), "parseBodyStructureError")
    nested = b"(" * 40 + b'("text" "plain" NIL NIL NIL "7bit" 1 1)' + b' "mixed")' * 40
    succeeds(ours, ours.FetchSingleHeader(5, True))


RFC3501_STRUCTURE = (b'(("TEXT" "PLAIN" ("CHARSET" "US-ASCII") NIL NIL "7BIT" 1152 23)("TEXT" "PLAIN" ("CHARSET" '
                     b'"US-ASCII" "NAME" "cc.diff") "<960723163407.20117h@cac.washington.edu>" "Compiler diff" '
                     b'"BASE64" 4554 73) "MIXED")')


@pytest.mark.parametrize("structure, attachments", [
    (RFC3501_STRUCTURE, "0"),  # a text part under multipart/mixed is no attachment by itself
    (RFC3501_STRUCTURE.replace(b'("TEXT" "PLAIN" ("CHARSET" "US-ASCII" "NAME"', b'("APPLICATION" "OCTET-STREAM" ("NAME"'), "1"),
])
def test_bodystructure_of_the_standard_example(run, structure, attachments):
    header = b"Subject: example\r\n\r\n"

    def answer(tag, line):
        return (b"* 1 FETCH (UID 5 FLAGS (\\Seen) RFC822.SIZE 5706 BODYSTRUCTURE " + structure +
                b" BODY[HEADER] {%d}\r\n" % len(header) + header + b")\r\n" + f"{tag} OK\r\n".encode())

    ours = run(Script(FETCH=answer))
    email = succeeds(ours, ours.FetchSingleHeader(5, True))
    assert email.GetHeaderField("vnx-imap-numAttach") == attachments
    assert email.GetHeaderField("vnx-imap-totalSize") == "5706"
    if attachments == "0":
        return
    assert email.GetHeaderField("vnx-imap-attach-nm-1") == "cc.diff"
    assert email.GetHeaderField("vnx-imap-attach-pt-1") == "2"
    assert email.GetHeaderField("vnx-imap-attach-sz-1") == "4554"
    assert email.GetHeaderField("vnx-imap-attach-enc-1") == "BASE64"
    assert email.GetHeaderField("vnx-imap-totalSize") == "5706"
    assert ours.GetMailSize(email) == 5706


TEXT = b'("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 4 1)'
HTML = b'("text" "html" NIL NIL NIL "7bit" 4 1)'
PDF = b'("application" "pdf" ("name" "a.pdf") NIL NIL "base64" 100 NIL NIL NIL)'


def single(kind, sub, params=b"NIL", disposition=b"NIL"):
    lines = b" 1" if kind == b"text" else b""
    return b'("%s" "%s" %s NIL NIL "base64" 100%s NIL %s NIL)' % (kind, sub, params, lines, disposition)


def multi(subtype, *children):
    return b"(" + b"".join(children) + b' "%s")' % subtype


EMBEDDED = (b'("message" "rfc822" NIL NIL NIL "7bit" 200 ("date" "subj" NIL NIL NIL NIL NIL NIL NIL "<id>") '
            + TEXT + b' 5 NIL NIL NIL)')


@pytest.mark.parametrize("structure, names, parts", [
    # A text part after an alternative one under multipart/mixed is an attachment.
    (multi(b"mixed", multi(b"alternative", TEXT, HTML), TEXT), [""], ["2"]),
    # Types that can only be attachments are, except under multipart/related.
    (multi(b"alternative", TEXT, PDF), ["a.pdf"], ["2"]),
    (multi(b"related", HTML, PDF), [], []),
    (multi(b"related", HTML, single(b"image", b"png", b'("name" "x.png")')), [], []),
    (multi(b"related", HTML, single(b"image", b"png", b'("name" "x.png")', b'("attachment" NIL)')), ["x.png"], ["2"]),
    # Inline with a file name of its own is an attachment; a name in Content-Type alone is not.
    (multi(b"alternative", TEXT, single(b"text", b"html", b"NIL", b'("inline" ("filename" "p.html"))')),
     ["p.html"], ["2"]),
    (multi(b"alternative", TEXT, single(b"text", b"html", b'("name" "p.html")', b'("inline" NIL)')), [], []),
    # An attached message is consumed but never an attachment, nor are its inner parts.
    (multi(b"mixed", TEXT, EMBEDDED), [], []),
    # Extended and continued file names.
    (multi(b"mixed", TEXT, single(b"application", b"octet-stream", b"NIL",
                                  b'("attachment" ("filename*" "UTF-8\'\'%E2%82%AC.txt"))')), ["\u20ac.txt"], ["2"]),
    (multi(b"mixed", TEXT, single(b"application", b"octet-stream", b"NIL",
                                  b'("attachment" ("filename*0*" "UTF-8\'\'ab" "filename*1*" "cd.txt"))')),
     ["abcd.txt"], ["2"]),
])
def test_which_parts_are_attachments(run, structure, names, parts):
    header = b"Subject: x\r\n\r\n"

    def answer(tag, line):
        return (b"* 1 FETCH (UID 5 FLAGS () RFC822.SIZE 10 BODYSTRUCTURE " + structure +
                b" BODY[HEADER] {%d}\r\n" % len(header) + header + b")\r\n" + f"{tag} OK\r\n".encode())

    ours = run(Script(FETCH=answer))
    email = succeeds(ours, ours.FetchSingleHeader(5, True))
    assert email.GetHeaderField("vnx-imap-numAttach") == str(len(names))
    for i, (name, part) in enumerate(zip(names, parts), 1):
        assert email.GetHeaderField(f"vnx-imap-attach-pt-{i}") == part
        assert email.GetHeaderField(f"vnx-imap-attach-nm-{i}") == name


def test_attachment_names_lose_line_breaks(run):
    structure = (b'(("text" "plain" NIL NIL NIL "7bit" 4 1)("application" "pdf" ("name" {9}\r\na\r\nb.pdfx'
                 b') NIL NIL "base64" 100) "mixed")')
    header = b"Subject: x\r\nvnx-imap-attach-pt-1: 1\r\n\r\n"

    def answer(tag, line):
        return (b"* 1 FETCH (UID 5 FLAGS () RFC822.SIZE 10 BODYSTRUCTURE " + structure +
                b" BODY[HEADER] {%d}\r\n" % len(header) + header + b")\r\n" + f"{tag} OK\r\n".encode())

    ours = run(Script(FETCH=answer))
    wanted = MessageSet()
    wanted.InsertId(5)
    bundle = succeeds(ours, ours.FetchHeaders(wanted))
    email = bundle.GetEmail(0)
    assert email.GetHeaderField("vnx-imap-attach-nm-1") == "ab.pdfx"
    assert email.GetHeaderField("vnx-imap-attach-pt-1") == "2"


def test_append_waits_for_the_continuation(run):
    script = Script(APPEND=lambda tag, line: f"* OK thinking\r\n{tag} NO [OVERQUOTA] too big\r\n")
    ours = run(script, select=False)
    fails(ours, ours.AppendMime("INBOX", "Subject: x\r\n\r\nDELETE INBOX\r\n"))
    assert not any(b"DELETE" in line for line in script.received)
    assert ours.LastResponseCode == "OVERQUOTA"


def test_append_sends_the_literal_after_plus(run):
    got = []

    def append(tag, line):
        return b"+ go\r\n"

    script = Script(APPEND=append)
    original = script.__call__

    def handler(connection):
        connection.sendall(b"* OK scripted\r\n")
        while line := receive_until(connection, b"\r\n"):
            tag = line.split(b" ")[0].decode()
            if b" APPEND " in line:
                size = int(re.search(rb"\{(\d+)\}", line).group(1))
                connection.sendall(b"+ go\r\n")
                got.append((line, receive_exactly(connection, size)))
                receive_until(connection, b"\r\n")
                connection.sendall(f"{tag} OK [APPENDUID 38505 3955] done\r\n".encode())
            else:
                connection.sendall(f"{tag} OK done\r\n".encode())

    ours = run(handler, select=False)
    succeeds(ours, ours.AppendMimeWithDateStr('box "q"', "\r\n" + MESSAGE.decode() + "\r\n\r\n", "Tue, 5 Jan 2021 10:20:30 GMT"))
    line, data = got[0]
    assert line.endswith(b'APPEND "box \\"q\\"" (\\Seen) " 5-Jan-2021 10:20:30 +0000" {%d}\r\n' % (len(MESSAGE.strip()) + 2))
    assert data == MESSAGE.strip() + b"\r\n"
    assert ours.AppendUid == 3955 and ours.UidValidity == 38505


def test_arguments_with_line_breaks_are_refused(run):
    script = Script()
    ours = run(script)
    # A mailbox name's line break travels in modified UTF-7; other arguments with one are refused.
    succeeds(ours, ours.CreateMailbox("evil\r\na001 DELETE INBOX"))
    assert any(b'CREATE "evil&AA0ACg-a001 DELETE INBOX"' in line for line in script.received)
    succeeds(ours, ours.SelectMailbox("tab\there"))
    assert any(b'SELECT "tab&AAk-here"' in line for line in script.received)
    fails(ours, ours.GetQuota("root\r\na002 DELETE INBOX"))
    assert ours.Login("user\r\nx", "pw") is False
    assert not any(re.match(rb"a00\d DELETE", line) for line in script.received)


def test_quoting_of_login_and_password(run):
    script = Script()
    ours = run(script, select=False)
    succeeds(ours, ours.Login('us"er', 'pa\\ss"word'))
    login = [line for line in script.received if b" LOGIN " in line][-1]
    assert login.endswith(b'LOGIN "us\\"er" "pa\\\\ss\\"word"\r\n')
    assert ours.LastCommand.endswith('LOGIN "us\\"er" "<password>"')
    assert "pa\\ss" not in ours.SessionLog and "pa\\ss" not in ours.LastErrorText


def test_refused_starttls_closes_the_connection():
    script = Script(STARTTLS=lambda tag, line: f"{tag} NO not now\r\n")
    with serving(script) as port:
        ours = configured(Imap(), Port=port, StartTls=True, AutoFix=False, ReadTimeout=2)
        fails(ours, ours.Connect("127.0.0.1"), "refused STARTTLS")
        assert not ours.IsConnected()
        assert not ours.Login("user", "Secret-pw1")
        assert not any(b"LOGIN" in line for line in script.received)


@pytest.mark.parametrize("final, ok", [(b"* CAPABILITY IMAP4rev1\r\n{tag} OK in\r\n", True),
                                       (b"* OK still here\r\n{tag} NO refused\r\n", False)])
def test_cram_md5_reads_to_the_tagged_line(final, ok):
    def handler(connection):
        connection.sendall(b"* OK scripted\r\n")
        line = receive_until(connection, b"\r\n")
        tag = line.split(b" ")[0]
        connection.sendall(b"+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n")
        receive_until(connection, b"\r\n")
        connection.sendall(final.replace(b"{tag}", tag))
        while receive_until(connection, b"\r\n"):
            connection.sendall(b"x OK\r\n")

    with serving(handler) as port:
        ours = configured(Imap(), Port=port, AuthMethod="CRAM-MD5", AutoFix=False, ReadTimeout=2)
        succeeds(ours, ours.Connect("127.0.0.1"))
        assert ours.Login("tim", "tanstaaftanstaaf") is ok
        assert ours.IsLoggedIn() is ok


def test_list_answers(run):
    answer = ('* LIST (\\HasNoChildren) "/" "Sent Items"\r\n* LIST (\\Noselect \\NOSELECT \\HasChildren) NIL ""\r\n'
              '* LIST () "/" {10}\r\nSent Items\r\n* LIST () "/" INBOX/\r\n* LIST () "/" "Entw&APw-rfe"\r\n'
              '* LIST () "/" "A&-B \\"q\\""\r\n{tag} OK done\r\n')
    ours = run(Script(LIST=lambda tag, line: answer.replace("{tag}", tag)), select=False)
    boxes = succeeds(ours, ours.ListMailboxes("", "*"))
    assert [boxes.GetName(i) for i in range(boxes.Count)] == ["Sent Items", "", "Sent Items", "INBOX", "Entwürfe",
                                                              'A&B "q"']
    assert boxes.GetFlags(1) == "\\Noselect,\\HasChildren" and not boxes.IsSelectable(1) and boxes.HasInferiors(1)
    assert boxes.HasFlag(1, "\\noselect") and boxes.GetNthFlag(0, 0) == "\\HasNoChildren"
    assert ours.SeparatorChar == "/"


def test_separator_retry(run):
    tried = []

    def select(tag, line):
        tried.append(line)
        return f"{tag} NO no such mailbox\r\n"

    ours = run(Script(SELECT=select), select=False)
    fails(ours, ours.SelectMailbox("A/B"))
    assert [line.split(b" ", 1)[1] for line in tried] == [b'SELECT "A/B"\r\n', b'SELECT "A/B"\r\n', b'SELECT "A.B"\r\n']
    assert ours.SeparatorChar == "."


def test_thread_and_sort_answers(run):
    threads = {"THREAD": lambda tag, line: f"* THREAD (2)(3 6 (4 23)(44 7 96))\r\n{tag} OK\r\n",
               "SORT": lambda tag, line: f"* SORT 5 3 (MODSEQ 9)\r\n{tag} OK\r\n"}
    ours = run(Script(**threads))
    assert ours.ThreadCmd("REFERENCES", "", "ALL", False).Emit() == '{"threads":[[2],[3,6,[4,23],[44,7,96]]]}'
    assert ours.Sort("REVERSE DATE", "", "ALL", True).ToCommaSeparatedStr() == "5,3"


def test_deep_thread_answer_fails(run):
    deep = {"THREAD": lambda tag, line: "* THREAD " + "(1 " * 10000 + ")" * 10000 + f"\r\n{tag} OK\r\n"}
    ours = run(Script(**deep))
    fails(ours, ours.ThreadCmd("REFERENCES", "", "ALL", False))
    assert ours.IsConnected()


def test_idle_lines_are_escaped(run):
    def idle(tag, line):
        return (b"+ idling\r\n* 4 FETCH (FLAGS (\\Seen $<b>) UID 77)\r\n* 3 EXPUNGE\r\n* 5 FETCH (UID 99 FLAGS ())\r\n"
                b"* 9 WEIRD <x>&\r\n")

    ours = run(Script(IDLE=idle))
    succeeds(ours, ours.IdleStart())
    xml = ""
    for _ in range(10):
        xml += ours.IdleCheck(100)
        if "WEIRD" in xml:
            break
    assert '<flags seqnum="4" uid="77"><flag>\\Seen</flag><flag>$&lt;b&gt;</flag></flags>' in xml
    assert '<flags seqnum="5" uid="99"></flags>' in xml
    assert "<expunge>3</expunge>" in xml and "<raw>* 9 WEIRD &lt;x&gt;&amp;\r\n</raw>" in xml


def test_status_and_quota_json(run):
    answers = {"STATUS": lambda tag, line: f'* STATUS "INBOX" (MESSAGES 12 RECENT 0 UIDNEXT 4406 UIDVALIDITY '
                                           f'1279125380)\r\n{tag} OK\r\n',
               "GETQUOTA": lambda tag, line: f'* QUOTA "" (STORAGE 10 512 MESSAGE 3 1000)\r\n{tag} OK\r\n',
               "SETQUOTA": lambda tag, line: f"{tag} NO not allowed\r\n"}
    ours = run(Script(**answers), select=False)
    assert ours.GetMailboxStatus("INBOX") == ('<status messages="12" recent="0" uidnext="4406" '
                                              'uidvalidity="1279125380" />')
    assert ours.GetQuota("") == '{"QUOTA":{"root":"","resource":"STORAGE","used":10,"max":512}}'
    assert ours.SetQuota("", "STORAGE", 5) is False and "Response did not indicate success." in ours.LastErrorText


def test_refused_uid_listing_is_none(run):
    ours = run(Script(FETCH=lambda tag, line: f"{tag} NO no\r\n"))
    fails(ours, ours.GetAllUids())


def test_uids_of_a_large_mailbox(run):
    # What one answer may keep is counted close to what keeping it costs, so that a mailbox of millions fits.
    count = 2_500_000
    answer = b"".join(b"* %d FETCH (UID %d FLAGS (\\Seen))\r\n" % (n, n) for n in range(1, count + 1))
    ours = run(Script(FETCH=lambda tag, line: answer + f"{tag} OK done\r\n".encode()))
    uids = succeeds(ours, ours.GetAllUids())
    assert (uids.Count, uids.GetId(0), uids.GetId(count - 1)) == (count, 1, count)


def test_search_of_a_large_mailbox(run):
    # Every match of a SEARCH is on its one line, here some megabytes of it.
    count = 500_000
    answer = ("* SEARCH " + " ".join(map(str, range(1, count + 1))) + "\r\n").encode()
    ours = run(Script(SEARCH=lambda tag, line: answer + f"{tag} OK done\r\n".encode()))
    found = succeeds(ours, ours.Search("ALL", True))
    assert (found.Count, found.GetId(0), found.GetId(count - 1)) == (count, 1, count)


def test_xoauth2_refusal_and_secrets():
    token = "ya29.Secret-token-value"

    def handler(connection):
        connection.sendall(b"* OK scripted\r\n")
        line = receive_until(connection, b"\r\n")
        tag = line.split(b" ")[0]
        handler.line = line
        connection.sendall(b"+ eyJzdGF0dXMiOiI0MDAifQ==\r\n")
        handler.empty = receive_until(connection, b"\r\n")
        connection.sendall(tag + b" NO [AUTHENTICATIONFAILED] invalid\r\n")
        while receive_until(connection, b"\r\n"):
            pass

    with serving(handler) as port:
        ours = configured(Imap(), Port=port, AuthMethod="xoauth2", AutoFix=False, ReadTimeout=2, KeepSessionLog=True,
                          VerboseLogging=True)
        succeeds(ours, ours.Connect("127.0.0.1"))
        fails(ours, ours.Login("user@example.com", token))
        assert handler.empty == b"\r\n" and ours.LastResponseCode == "AUTHENTICATIONFAILED"
        assert ours.LastCommand.endswith("AUTHENTICATE XOAUTH2 <base64_token>")
        sent = __import__("base64").b64decode(handler.line.split()[-1])
        assert sent == b"user=user@example.com\x01auth=Bearer " + token.encode() + b"\x01\x01"
        for text in [ours.SessionLog, ours.LastErrorText, ours.LastCommand]:
            assert token not in text and handler.line.split()[-1].decode() not in text


def test_raw_auth_and_auth_method_none(run):
    ours = run(Script(AUTHENTICATE=lambda tag, line: f"{tag} OK welcome\r\n"), select=False)
    assert ours.Logout() and not ours.IsLoggedIn()
    assert "welcome" in succeeds(ours, ours.SendRawCommand("AUTHENTICATE EXTERNAL ="))
    assert ours.IsLoggedIn()
    ours.Disconnect()
    assert not ours.IsLoggedIn()
    ours.AuthMethod = "none"
    assert ours.IsLoggedIn()
    assert bytes(ours.SendRawCommandC(memoryview(b"NOOP"))) == b""


@pytest.mark.parametrize("body, text", [
    (b"Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\nGr\xfc\xdfe\r\n", "Grüße"),
    (b"Content-Type: text/plain\r\n\r\nraw \xff\xfe bytes\r\n", "raw \ufffd\ufffd bytes"),
])
def test_mime_text_of_other_charsets(run, body, text):
    ours = run(Script(FETCH=fetch_answer(b"Subject: x\r\n" + body)))
    assert text in succeeds(ours, ours.FetchSingleAsMime(5, True))


def test_lines_ending_in_cr_cr_lf(run):
    ours = run(Script(NOOP=lambda tag, line: f"* 4 EXISTS\r\r\n{tag} OK [ALERT] fine\r\r\n"))
    succeeds(ours, ours.Noop())
    assert ours.LastResponse == "* 4 EXISTS\r\n" + ours.LastCommand[:4] + " OK [ALERT] fine"
    assert ours.LastResponseCode == "ALERT"


def test_abort_current_ends_a_wait(run):
    stalled = threading.Event()

    def search(tag, line):
        stalled.wait(10)
        return f"{tag} OK late\r\n"

    ours = run(Script(SEARCH=search), ReadTimeout=20)
    threading.Timer(0.5, lambda: setattr(ours, "AbortCurrent", True)).start()
    assert ours.Search("ALL", True) is None
    assert "Aborted" in ours.LastErrorText
    stalled.set()


def test_raw_command_with_nul_bytes(run):
    script = Script()
    ours = run(script, select=False)
    succeeds(ours, ours.SendRawCommand("[replace-nulls] XTEST a<NULL>b"))
    assert script.received[-1].endswith(b" XTEST a\x00b\r\n")
    assert ours.LastCommand.endswith(" XTEST a<NULL>b")


def test_freeing_a_connected_imap_lets_other_threads_run_while_it_closes(run):
    """The server sees the close while the object is still being freed, and ends the wait for it by closing too."""
    freed = [False]
    seen_while_freeing = []

    class Closing(Script):
        def __call__(self, connection):
            super().__call__(connection)
            seen_while_freeing.append(not freed[0])

    ours = run(Closing(), select=False)
    del ours; freed[0] = True  # noqa: E702 (nothing between the two lets a waiting thread in)
    for _ in range(100):
        if seen_while_freeing:
            break
        time.sleep(0.05)
    assert seen_while_freeing == [True]


def lists_nothing(ours):
    return ours.ListMailboxes("", "*") is None


def idles_and_fails(ours):
    """A check ends when the server pauses for a moment, which a loaded machine may make it do: check again."""
    assert ours.IdleStart()
    for _ in range(20):
        ours.IdleCheck(100)
        if not ours.LastMethodSuccess:
            return True
    return False


def endless(verb, endless_line):
    """A server that answers `verb` with `endless_line` again and again, every other command with OK."""
    block = memoryview(endless_line * max(1, (4 << 20) // len(endless_line)))

    def handler(connection):
        connection.sendall(b"* OK scripted\r\n")
        while request := receive_until(connection, b"\r\n"):
            tag = request.split()[0]
            if b" " + verb not in request:
                connection.sendall(tag + b" OK done\r\n")
                continue
            if verb == b"IDLE":
                connection.sendall(b"+ idling\r\n")
            while True:
                connection.sendall(block)

    return handler


LINES_BOUND = "passed 256 MiB of response lines"


@pytest.mark.parametrize("verb, endless_line, call, verbose, bound", [
    (b"LIST", b'* LIST () "/" "' + b"x" * 65000 + b'"\r\n', lists_nothing, False, LINES_BOUND),
    (b"IDLE", b"* 9 WEIRD " + b"x" * 65000 + b"\r\n", idles_and_fails, False, LINES_BOUND),
    # One response whose every line announces one more (empty) literal never ends either.
    (b"LIST", b"x" * 65000 + b" {0}\r\n", lists_nothing, False, LINES_BOUND),
    # Lines short enough that the verbose log of the answer is full long before the bound.
    (b"LIST", b'* LIST () "/" "' + b"x" * 1000 + b'"\r\n', lists_nothing, True, LINES_BOUND),
    # One line that never ends.
    (b"LIST", b"x" * 65000, lists_nothing, False, "more than 64 MiB without ending its reply"),
])
def test_untagged_responses_that_never_end_fail_at_a_bound(verb, endless_line, call, verbose, bound):
    with serving(endless(verb, endless_line)) as port:
        ours = configured(Imap(), Port=port, AutoFix=False, ReadTimeout=5, VerboseLogging=verbose)
        succeeds(ours, ours.Connect("127.0.0.1"))
        succeeds(ours, ours.Login("user", "Secret-pw1"))
        succeeds(ours, ours.SelectMailbox("INBOX"))
        assert call(ours)
        assert bound in ours.LastErrorText and not ours.IsConnected()


# Connects and signs in, in a process of its own so that its peak is its own.
ENDLESS_CLIENT = """
import os, resource, sys, vantrel2
from test_imap_scripted import idles_and_fails, lists_nothing
port, call, bound = int(sys.argv[1]), sys.argv[2], sys.argv[3]
if not os.environ.get("LD_PRELOAD"):
    # Growth without bound ends here rather than taking the machine's memory (a sanitizer reserves far more).
    resource.setrlimit(resource.RLIMIT_AS, (int(open("/proc/self/statm").read().split()[0]) * 4096 + (3 << 30),) * 2)
imap = vantrel2.Imap()
imap.Port, imap.AutoFix, imap.ReadTimeout = port, False, 5
assert imap.Connect("127.0.0.1")
if call != "AUTHENTICATE":
    assert imap.Login("user", "Secret-pw1") and imap.SelectMailbox("INBOX")
"""

# Runs the one call that the server answers without end, and prints what the call left.
ENDLESS_CALL = """
calls = {"LIST": lambda: lists_nothing(imap),
         "FETCH": lambda: imap.FetchSingle(1, True) is None,
         "IDLE": lambda: idles_and_fails(imap),
         "APPEND": lambda: not imap.AppendMime("INBOX", "Subject: x\\r\\n\\r\\nhi\\r\\n"),
         "AUTHENTICATE": lambda: setattr(imap, "AuthMethod", "PLAIN") or not imap.Login("user", "Secret-pw1")}
failed = calls[call]()
print(failed, bound in imap.LastErrorText, imap.IsConnected())
"""


@pytest.mark.parametrize("verb, endless_line, bound", [
    (b"LIST", b'* LIST () "/" "' + b"x" * 1000 + b'"\r\n', LINES_BOUND),
    # Short lines, where what keeping each one takes outweighs its text.
    (b"FETCH", b"* 1 FETCH (UID 1)\r\n", LINES_BOUND),
    # Quotes, which the XML of a check makes six times as long.
    (b"IDLE", b"* 9 WEIRD " + b'"' * 1000 + b"\r\n", LINES_BOUND),
    # Long lines of them, of which the XML of one would be a good part of the bound.
    (b"IDLE", b"* 9 WEIRD " + b'"' * (20 << 20) + b"\r\n", "more than 1 MiB without ending its reply"),
    # Untagged lines before the continuation that would let the message go.
    (b"APPEND", b"* OK " + b"x" * 1000 + b"\r\n", LINES_BOUND),
    (b"AUTHENTICATE", b"* OK " + b"x" * 1000 + b"\r\n", LINES_BOUND),
], ids=lambda value: value.decode() if isinstance(value, bytes) and value.isalpha() else "")
def test_what_an_endless_answer_keeps_stays_near_its_bound(verb, endless_line, bound):
    # The 256 MiB of lines may be held twice over, once as the answer's lines and once as LastResponse, and no more.
    # The sanitizer's quarantine would hold on to every freed chunk.
    here = Path(__file__).parent
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1",
           "PYTHONPATH": os.pathsep.join([os.environ.get("PYTHONPATH", ""), str(here.parent), str(here)])}
    with serving(endless(verb, endless_line)) as port:
        grown, printed = peak_growth(ENDLESS_CLIENT, ENDLESS_CALL, str(port), verb.decode(), bound, env=env)
    assert tuple(printed.split()) == ("True", "True", "False")
    # AddressSanitizer's shadow memory adds an eighth to all that is held.
    assert not PEAKS_ARE_OURS or grown < (720_000_000 if os.environ.get("VANTREL_PRELOAD") else 640_000_000)
