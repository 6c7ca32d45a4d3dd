"""Helpers of the MIME tests. Python's email package is the peer."""
import email
import email.policy

from support import succeeds
from vantrel2 import Mime


def loaded(message):
    """A Mime that has parsed text or bytes."""
    mime = Mime()
    succeeds(mime, mime.LoadMime(message) if isinstance(message, str) else mime.LoadMimeBytes(memoryview(message)))
    return mime


def written(mime):
    return bytes(mime.GetMimeBytes())


def as_peer_reads(mime):
    return email.message_from_bytes(written(mime), policy=email.policy.default)


def leaves(mime):
    if mime.NumParts == 0:
        return [mime]
    return [leaf for index in range(mime.NumParts) for leaf in leaves(mime.GetPart(index))]


def text_part(text="Hello", **fields):
    mime = Mime()
    for name, value in fields.items():
        mime.SetHeaderField(name, value)
    mime.SetBodyFromPlainText(text)
    return mime
