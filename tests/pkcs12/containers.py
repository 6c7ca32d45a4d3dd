"""What the tests of Pfx, Pem and JavaKeyStore share."""
import functools
import random

from cryptography.hazmat.primitives.serialization import pkcs12
from peers import keys, pki


def family(kind="p256"):
    """A leaf with an intermediate and a root, the same at every call."""
    return _family(kind)


@functools.cache
def _family(kind):
    return pki.root().issue_ca().issue("Leaf", key=pki.shared_key(kind))


def key_and_cert(identity):
    """As objects of ours that do not know of each other."""
    return keys.our_private_key(identity.key), identity.load(key=False)


def is_key_of(identity, key):
    """For a key of cryptography, whose encodings may differ in what is optional."""
    return keys.public_bytes(key) == keys.public_bytes(identity.key)


def assert_peer_reads(pfx, identity, password="secret"):
    """Asserts that cryptography finds the key and the chain in a PKCS#12 file."""
    key, cert, issuers = pkcs12.load_key_and_certificates(bytes(pfx), password.encode() or None)
    assert is_key_of(identity, key) and cert == identity.cert
    assert set(issuers) == {link.cert for link in identity.chain[1:]}


def certs_of(container):
    """The DER of the certificates of a Pfx, a Pem or a CertChain."""
    return [bytes(container.GetCert(i).ExportCertDer()) for i in range(container.NumCerts)]


def damaged(data, count=400):
    """Copies that are cut short or have a byte changed."""
    choice = random.Random(1)
    for _ in range(count):
        at = choice.randrange(len(data))
        yield data[:at] if choice.random() < 0.1 else data[:at] + choice.randbytes(1) + data[at + 1:]
