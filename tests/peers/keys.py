"""Sample keys from `cryptography`, and their way into and out of PrivateKey and PublicKey."""
import functools

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed25519, rsa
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
