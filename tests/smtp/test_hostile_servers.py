"""Scripted servers that break the rules: cut, endless and absurd replies, stalls, and 421 in the middle."""
import itertools
import threading

import pytest
from peers import tls
from peers.tcp import receive_until, serving
from support import configured, fails, succeeds
from vantrel2 import MailMan


def smtp_script(connection, rcpt_reply=b"250 OK\r\n", close_after_421=True, delivered=None, late_only=False,
                greeting=True, ehlo_reply=b"250-scripted\r\n250 8BITMIME\r\n"):
    """A server without PIPELINING. RCPT gets `rcpt_reply`; with `late_only`, only a recipient whose address begins
    with "late" does, and the others 250 OK."""
    if greeting:
        connection.sendall(b"220 scripted\r\n")
    while line := receive_until(connection, b"\r\n"):
        verb = line[:4].upper()
        if verb == b"EHLO":
            connection.sendall(ehlo_reply)
        elif verb == b"HELO":
            connection.sendall(b"250 scripted\r\n")
        elif verb == b"RCPT":
            reply = rcpt_reply if not late_only or b"<late" in line else b"250 OK\r\n"
            connection.sendall(reply)
            if reply.startswith(b"421") and close_after_421:
                return
        elif verb == b"DATA":
            connection.sendall(b"354 go\r\n")
            receive_until(connection, b"\r\n.\r\n")
            if delivered is not None:
                delivered.append(1)
            connection.sendall(b"250 taken\r\n")
        elif verb == b"QUIT":
            connection.sendall(b"221 bye\r\n")
            return
        else:
            connection.sendall(b"250 OK\r\n")


def sender(port, **settings):
    return configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=port, **{"ReadTimeout": 2, **settings})


def test_421_at_rcpt_retries_once_on_a_new_connection():
    connections = itertools.count()
    delivered = []

    def handler(connection):
        first = next(connections) == 0
        smtp_script(connection, b"421 closing\r\n" if first else b"250 OK\r\n")
        delivered.append(not first)

    with serving(handler) as port:
        ours = sender(port)
        succeeds(ours, ours.SendMime("a@example.com", "b@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert "Reconnecting to the SMTP server and retrying..." in ours.LastErrorText
        assert ours.GetBadEmailAddrs().Count == 0 and ours.GetSentToEmailAddrs().Count == 1


def test_clear_text_after_the_starttls_reply_is_not_read_as_protected():
    context = tls.server_context()
    delivered = []

    def handler(connection):
        connection.sendall(b"220 hi\r\n")
        receive_until(connection, b"\r\n")
        connection.sendall(b"250-hi\r\n250 STARTTLS\r\n")
        receive_until(connection, b"\r\n")
        connection.sendall(b"220 go ahead\r\n250-injected\r\n250 AUTH PLAIN\r\n")
        smtp_script(context.wrap_socket(connection, server_side=True), delivered=delivered, greeting=False)

    with serving(handler) as port:
        ours = sender(port, StartTLS=True, SmtpUsername="u", SmtpPassword="p")
        succeeds(ours, ours.SendMime("a@example.com", "b@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert delivered == [1] and "AUTH" not in ours.SmtpSessionLog.split("STARTTLS<CRLF>")[1]
        assert "Discarding bytes that the server sent in the clear" in ours.LastErrorText


@pytest.mark.parametrize("ehlo_reply, helo", [(b"500 what\r\n", True), (b"250-x\r\n250 AUTH\r\n", False),
                                              (b"250-x\r\n250\0AUTH\r\n", False)])
def test_greeting_variants(ehlo_reply, helo):
    """HELO after a refused EHLO, a bare AUTH line, and a last line whose code a NUL ends all send without a login."""
    delivered = []
    with serving(lambda connection: smtp_script(connection, delivered=delivered, ehlo_reply=ehlo_reply)) as port:
        ours = sender(port, SmtpUsername="u", SmtpPassword="p")
        succeeds(ours, ours.SendMime("a@example.com", "b@example.com", "Subject: x\r\n\r\nx\r\n"))
        log = ours.SmtpSessionLog
        assert delivered == [1] and ("HELO " in log) == helo and "AUTH " not in log


def test_a_421_among_accepted_recipients_delivers_once():
    delivered = []
    with serving(lambda connection: smtp_script(connection, b"421 later\r\n", False, delivered, late_only=True)) as port:
        ours = sender(port)
        succeeds(ours, ours.SendMime("a@example.com", "b@example.com, late@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert delivered == [1] and ours.GetBadEmailAddrs().GetString(0) == "late@example.com"


@pytest.mark.parametrize("reply", [b"250-" + b"x" * (2 << 20), b"25", b"250=x", b"250-more\r\n" * 200000])
def test_absurd_smtp_replies_fail_and_close(reply):
    def handler(connection):
        connection.sendall(b"220 hi\r\n")
        receive_until(connection, b"\r\n")
        connection.sendall(reply + b"\r\n")
        receive_until(connection, b"never")

    with serving(handler) as port:
        ours = sender(port)
        fails(ours, ours.SmtpConnect())
        assert not ours.IsSmtpConnected


def test_smtp_timeout_is_reported():
    def handler(connection):
        connection.sendall(b"220 hi\r\n")
        receive_until(connection, b"never")

    with serving(handler) as port:
        ours = sender(port, ReadTimeout=1)
        fails(ours, ours.SmtpConnect())
        assert ours.SmtpFailReason == "Timeout" and "idleTimeoutMs" in ours.LastErrorText


def pop3_script(retr):
    """A POP3 server of one message whose RETR reply is `retr`; DELE is answered but remembered."""
    deleted = []

    def handler(connection):
        connection.sendall(b"+OK ready\r\n")
        while line := receive_until(connection, b"\r\n"):
            verb = line.split()[0].upper()
            if verb in (b"USER", b"PASS", b"NOOP"):
                connection.sendall(b"+OK\r\n")
            elif verb == b"STAT":
                connection.sendall(b"+OK 1 100\r\n")
            elif verb == b"LIST" and len(line.split()) > 1:
                connection.sendall(b"+OK 1 100\r\n")
            elif verb == b"LIST":
                connection.sendall(b"+OK\r\n1 100\r\n2147483647 5\r\n99999999999 7\r\n-4 1\r\n.\r\n")
            elif verb == b"UIDL":
                connection.sendall(b"+OK\r\n1 o\"n&e\r\n3000000000 huge\r\n.\r\n")
            elif verb == b"RETR":
                connection.sendall(retr)
                if not retr.endswith(b"\r\n.\r\n"):
                    receive_until(connection, b"never")
                    return
            elif verb == b"DELE":
                deleted.append(line)
                connection.sendall(b"+OK\r\n")
            elif verb == b"QUIT":
                connection.sendall(b"+OK bye\r\n")
                return

    return handler, deleted


def reader(port):
    return configured(MailMan(), MailHost="127.0.0.1", MailPort=port, PopUsername="u", PopPassword="p", ReadTimeout=1)


@pytest.mark.parametrize("retr", [b"+OK\r\nSubject: cut\r\n\r\nno final dot\r\n", b"+OK\r\n" + b"y" * (3 << 20)])
def test_a_message_without_its_end_is_not_fetched_nor_deleted(retr):
    handler, deleted = pop3_script(retr)
    with serving(handler) as port:
        ours = reader(port)
        texts = ours.TransferMultipleMime(configured_uidls('o"n&e'))
        assert texts.Count == 0 and deleted == [] and not ours.IsPop3Connected
        assert "Receive until matching . failed" in ours.LastErrorText or "largest size" in ours.LastErrorText
        assert ours.GetMailboxCount() == 1, "the next call opens a new session"


def test_a_message_far_past_its_listed_size_fails_at_a_bound():
    handler, deleted = pop3_script(b"+OK\r\n" + b"y" * (8 << 20))
    with serving(handler) as port:
        ours = reader(port)
        texts = ours.TransferMultipleMime(configured_uidls('o"n&e'))
        assert texts.Count == 0 and deleted == [] and not ours.IsPop3Connected
        assert "ran past twice the size that LIST gave, and 1 MiB more" in ours.LastErrorText
        assert "listedSize: 100" in ours.LastErrorText


def test_absurd_listing_numbers():
    handler, _ = pop3_script(b"+OK\r\nSubject: x\r\n\r\nx\r\n.\r\n")
    with serving(handler) as port:
        ours = reader(port)
        xml = ours.GetMailboxInfoXml()
        assert xml == '<mailbox count="1" size="100">\r\n<email uidl="o&quot;n&amp;e" size="100" />\r\n</mailbox>'


def test_a_stuffed_first_line_loses_its_dot():
    handler, _ = pop3_script(b"+OK\r\n..first line\r\nSubject: x\r\n\r\n..body\r\n.\r\n")
    with serving(handler) as port:
        ours = reader(port)
        assert ours.GetMailboxCount() == 1
        assert bytes(ours.FetchMimeByMsgnum(1)) == b".first line\r\nSubject: x\r\n\r\n.body\r\n"


def configured_uidls(*uidls):
    from vantrel2 import StringArray

    array = StringArray()
    for uidl in uidls:
        array.Append(uidl)
    return array


def test_abort_current_ends_a_wait():
    def handler(connection):
        connection.sendall(b"220 hi\r\n")
        receive_until(connection, b"never")

    with serving(handler) as port:
        ours = sender(port, ReadTimeout=30)
        stopper = threading.Timer(0.5, lambda: setattr(ours, "AbortCurrent", True))
        stopper.start()
        fails(ours, ours.SmtpConnect())
        stopper.join()
        assert ours.SmtpFailReason == "Aborted", "without the abort the wait would end as a timeout"


def test_freeing_a_connected_mailman_lets_other_threads_run_while_it_quits():
    """The server reads the QUIT of the freed object's connection while the object is still being freed."""
    freed = [False]
    quit_seen_while_freeing = []
    done = threading.Event()

    def handler(connection):
        smtp_script(connection)
        quit_seen_while_freeing.append(not freed[0])
        done.set()

    with serving(handler) as port:
        ours = sender(port)
        succeeds(ours, ours.SmtpConnect())
        del ours; freed[0] = True  # noqa: E702 (nothing between the two lets a waiting thread in)
        assert done.wait(10)
    assert quit_seen_while_freeing == [True]
