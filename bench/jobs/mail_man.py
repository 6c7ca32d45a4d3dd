import contextlib
import poplib
import smtplib

from harness import job
from peers.dovecot import PASSWORD, USER, dovecot
from peers.smtp_server import smtp_server
from support import configured, succeeds
from vantrel2 import MailMan, StringArray

SMTP_MESSAGES = 100
POP3_MESSAGES = 500


def message(number, size):
    line = b"A line of text that fills the body of the message, long enough to look like mail.\r\n"
    return b"From: ann@example.com\r\nTo: bob@example.com\r\nSubject: %d\r\n\r\n" % number + line * (size // len(line))


@job("Sending 100 messages of 50 KB on one connection", peer="smtplib", floor=1.0)
def send_many(folder):
    messages = [message(n, 50_000) for n in range(SMTP_MESSAGES)]
    views = [memoryview(data) for data in messages]
    with smtp_server(folder) as box, contextlib.closing(smtplib.SMTP("127.0.0.1", box.port)) as theirs:
        ours = configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=box.port)
        succeeds(ours, ours.OpenSmtpConnection())
        theirs.ehlo()
        yield (lambda: sum(ours.SendMimeBytes("ann@example.com", "bob@example.com", data) for data in views),
               lambda: sum(theirs.sendmail("ann@example.com", ["bob@example.com"], data) == {} for data in messages))


@job("Fetching 500 messages of 20 KB over POP3", peer="poplib", floor=1.5)
def fetch_many(folder):
    with dovecot() as server:
        server.deliver(*(message(n, 20_000) for n in range(POP3_MESSAGES)))
        ours = configured(MailMan(), MailHost="127.0.0.1", MailPort=server.pop3, PopUsername=USER,
                          PopPassword=PASSWORD)
        ids = ours.GetUidls()
        wanted = StringArray()
        for i in range(ids.Count):
            wanted.Append(ids.GetString(i))
        theirs = poplib.POP3("127.0.0.1", server.pop3)
        theirs.user(USER)
        theirs.pass_(PASSWORD)
        numbers = range(1, POP3_MESSAGES + 1)

        def fetch_ours():
            texts = ours.FetchMultipleMime(wanted)
            return [len(texts.GetString(i)) for i in range(texts.Count)]

        # poplib gives the lines without their line ends.
        yield (fetch_ours, lambda: [len(b"\r\n".join(theirs.retr(n)[1])) + 2 for n in numbers])
        theirs.quit()
