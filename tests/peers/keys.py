"""Sample keys from `cryptography`, and their way into and out of PrivateKey and PublicKey."""
import functools

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed25519, rsa
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat, PublicFormat

import vantrel2
from support import succeeds

GENERATORS = {
    "rsa": lambda: rsa.generate_private_key(65537, 2048),
    "dsa": lambda: dsa.generate_private_key(1024),
    "p256": lambda: ec.generate_private_key(ec.SECP256R1()),
    "p384": lambda: ec.generate_private_key(ec.SECP384R1()),
    "p521": lambda: ec.generate_private_key(ec.SECP521R1()),
    "secp256k1": lambda: ec.generate_private_key(ec.SECP256K1()),
    "brainpool": lambda: ec.generate_private_key(ec.BrainpoolP256R1()),
    "ed25519": ed25519.Ed25519PrivateKey.generate,
}


@functools.cache
def sample_key(kind):
    """The same key for a kind throughout a process."""
    return GENERATORS[kind]()


def private_bytes(key, encoding=Encoding.PEM, form=PrivateFormat.PKCS8):
    return key.private_bytes(encoding, form, serialization.NoEncryption())


def public_bytes(key, encoding=Encoding.PEM, form=PublicFormat.SubjectPublicKeyInfo):
    return key.public_key().public_bytes(encoding, form)


def our_private_key(key):
    ours = vantrel2.PrivateKey()
    succeeds(ours, ours.LoadPem(private_bytes(key).decode()))
    return ours


def our_public_key(key):
    ours = vantrel2.PublicKey()
    succeeds(ours, ours.LoadFromString(public_bytes(key).decode()))
    return ours


def holds(ours, key):
    """Whether a PrivateKey holds this key."""
    return bytes(ours.GetPkcs8()) == bytes(our_private_key(key).GetPkcs8())


def der_spellings(signature):
    """Other spellings of a DER (r, s) signature, each refused by a strict reader: the name of each, and its bytes."""
    def length(size, long_form=False):
        return bytes([0x81, size]) if long_form else bytes([size])

    def integer(number, pad=b"", long_form=False, signed=True):
        body = pad + number.to_bytes((number.bit_length() + (8 if signed else 7)) // 8, "big")
        return b"\2" + length(len(body), long_form) + body

    r, s = decode_dss_signature(signature)
    pair = integer(r) + integer(s)
    spellings = {
        "long length": b"\x30" + length(len(pair), True) + pair,
        "indefinite length": b"\x30\x80" + pair + b"\0\0",
        "padded integer": b"\x30" + length(len(pair) + 1) + integer(r, b"\0") + integer(s),
        "long integer length": b"\x30" + length(len(pair) + 1) + integer(r, long_form=True) + integer(s),
        "wrong tag": b"\x31" + length(len(pair)) + pair,
        "trailing data": signature + b"\0",
    }
    if r.bit_length() % 8 == 0:
        unsigned = integer(r, signed=False) + integer(s)
        spellings["missing sign byte"] = b"\x30" + length(len(unsigned)) + unsigned
    return spellings
