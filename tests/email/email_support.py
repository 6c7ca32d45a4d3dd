"""Helpers of the e-mail tests. Python's email package is the peer: it writes the messages we read, and reads the
messages we write."""
import email
import email.policy
from email.message import EmailMessage

from support import succeeds
from vantrel2 import Email


def peer_message(body="Hello", subject="Greetings", charset="utf-8", **fields):
    """A message as Python's email package writes it."""
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = fields.pop("From", "Ann Example <ann@example.com>")
    message["To"] = fields.pop("To", "bob@example.org")
    message["Subject"] = subject
    for name, value in fields.items():
        message[name.replace("_", "-")] = value
    message.set_content(body, charset=charset)
    return message


def loaded(message):
    """An Email that has read a message given as text, bytes or an EmailMessage."""
    if isinstance(message, EmailMessage):
        message = message.as_bytes()
    mail = Email()
    if isinstance(message, str):
        succeeds(mail, mail.SetFromMimeText(message))
    else:
        succeeds(mail, mail.SetFromMimeBytes(memoryview(message)))
    return mail


def written(mail):
    return bytes(mail.GetMimeBinary())


def as_peer_reads(mail):
    return email.message_from_bytes(written(mail), policy=email.policy.default)


def attachment(mail, index):
    return bytes(succeeds(mail, mail.GetAttachmentData(index)))
