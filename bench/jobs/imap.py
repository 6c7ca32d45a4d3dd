import contextlib
import email.parser
import imaplib

from harness import job
from peers.dovecot import PASSWORD, USER, dovecot
from support import configured, succeeds
from vantrel2 import Imap, MessageSet

HEADERS = 2000
WHOLE = 500


def message(number, body_size):
    header = (f"From: Sender {number} <sender{number}@example.com>\r\nTo: someone@example.com\r\n"
              f"Subject: message number {number}\r\nDate: Tue, 5 Jan 2021 10:20:30 +0000\r\n"
              f"Message-ID: <{number}@example.com>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n\r\n")
    line = "the body of a message, long enough to be a line of text\r\n"
    return (header + line * (body_size // len(line) + 1)).encode()


@contextlib.contextmanager
def mailbox(count, body_size):
    with dovecot() as server:
        server.deliver(*(message(number, body_size) for number in range(count)))
        ours = configured(Imap(), Port=server.imap, ReadTimeout=30)
        succeeds(ours, ours.Connect("127.0.0.1"))
        succeeds(ours, ours.Login(USER, PASSWORD))
        succeeds(ours, ours.SelectMailbox("INBOX"))
        theirs = imaplib.IMAP4("127.0.0.1", server.imap)
        theirs.login(USER, PASSWORD)
        theirs.select("INBOX")
        yield ours, theirs
        theirs.logout()


def their_headers(theirs, count):
    typ, data = theirs.fetch(f"1:{count}", "(UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])")
    parser = email.parser.BytesHeaderParser()
    return len([parser.parsebytes(item[1]) for item in data if isinstance(item, tuple)])


@job("FetchHeaders of 2000 messages", peer="imaplib", floor=1.0)
def fetch_headers(folder):
    with mailbox(HEADERS, 2000) as (ours, theirs):
        wanted = MessageSet()
        wanted.HasUids = False
        wanted.FromCompactString(f"1:{HEADERS}")
        yield (lambda: ours.FetchHeaders(wanted).MessageCount, lambda: their_headers(theirs, HEADERS))


def their_messages(theirs, count):
    total = 0
    for number in range(1, count + 1):
        typ, data = theirs.fetch(str(number), "(FLAGS INTERNALDATE BODY.PEEK[])")
        total += len(data[0][1])
    return total


@job("Fetch 500 whole messages of 20 KB", peer="imaplib", floor=1.5)
def fetch_whole(folder):
    with mailbox(WHOLE, 20_000) as (ours, theirs):
        yield (lambda: sum(len(ours.FetchSingleAsMime(number, False)) for number in range(1, WHOLE + 1)),
               lambda: their_messages(theirs, WHOLE))
