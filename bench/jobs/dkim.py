import base64

import dkim
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

from harness import job
from support import noise
from vantrel2 import Dkim

HEADER = (b"From: Ann <ann@example.com>\r\nTo: bob@example.org\r\nSubject: A large message\r\n"
          b"Date: Mon, 1 Jan 2024 00:00:00 +0000\r\nMessage-ID: <1@example.com>\r\nMIME-Version: 1.0\r\n"
          b"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n")


def one_mebibyte():
    encoded = base64.encodebytes(noise(3 << 18)).replace(b"\n", b"\r\n")
    return HEADER + encoded


def key_pair():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    private = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                serialization.NoEncryption())
    public = key.public_key().public_bytes(serialization.Encoding.PEM,
                                           serialization.PublicFormat.SubjectPublicKeyInfo)
    return private, public.decode()


def signer(private):
    ours = Dkim()
    ours.DkimDomain, ours.DkimSelector = "example.com", "s1"
    ours.LoadDkimPk(private.decode(), "")
    return ours


@job("Signing a 1 MiB message with DKIM (RSA-2048)", peer="dkim", floor=2.0)
def signing(folder):
    message = one_mebibyte()
    private, _ = key_pair()
    ours = signer(private)
    view = memoryview(message)
    return (lambda: len(ours.AddDkimSignature(view)) > len(message),
            lambda: len(dkim.sign(message, b"s1", b"example.com", private, canonicalize=(b"relaxed", b"relaxed")) +
                        message) > len(message))


@job("Verifying the DKIM signature of a 1 MiB message", peer="dkim", floor=2.0)
def verifying(folder):
    private, public = key_pair()
    signed = bytes(signer(private).AddDkimSignature(memoryview(one_mebibyte())))
    ours = Dkim()
    ours.LoadPublicKey("s1", "example.com", public)
    record = ("v=DKIM1; k=rsa; p=" + "".join(public.strip().splitlines()[1:-1])).encode()
    view = memoryview(signed)
    return (lambda: ours.VerifyDkimSignature(0, view),
            lambda: dkim.verify(signed, dnsfunc=lambda name, timeout=5: record))
