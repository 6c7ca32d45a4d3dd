"""Helpers of the MIME tests. Python's email package is the peer."""
import base64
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


# Signed data without a signer, in DER: it loads as a detached signature, and verifies nothing.
NO_SIGNER = base64.b64encode(bytes.fromhex(
    "3023 06092a864886f70d010702 a016 3014 020101 3100 300b 06092a864886f70d010701 3100")).decode()


def plain_text_part(size):
    """A text/plain part of about `size` bytes of lines."""
    line = "The quick brown fox jumps over the lazy dog, and the dog does not mind it.\r\n"
    return "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + line * (size // len(line))


def signed_levels(levels, content):
    """`content` under `levels` nested multipart/signed parts, each with a signature that does not verify, written as
    GetMime writes them back. Built in one join, so that a deep message costs its size and not its depth times that."""
    heads, tails = [], []
    for level in range(levels):
        boundary = f"={level:06d}"
        heads.append(f'Content-Type: multipart/signed; protocol="application/pkcs7-signature";\r\n'
                     f' boundary="{boundary}"\r\n\r\n--{boundary}\r\n')
        tails.append(f"\r\n--{boundary}\r\nContent-Type: application/pkcs7-signature\r\n"
                     f"Content-Transfer-Encoding: base64\r\n\r\n{NO_SIGNER}\r\n\r\n--{boundary}--\r\n")
    return "".join(heads) + content + "".join(reversed(tails))
