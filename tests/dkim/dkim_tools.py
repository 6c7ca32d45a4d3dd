"""What the DKIM and DomainKeys tests share: keys, messages, and the two peers (python3-dkim, and Mail::DKIM for
DomainKeys). Key records come from the test, never from DNS."""
import functools
import subprocess
from pathlib import Path

import dkim
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

from support import succeeds
from vantrel2 import Dkim

DOMAIN = "example.com"
SELECTOR = "s1"
PEER = Path(__file__).with_name("domainkeys_peer.pl")

MESSAGE = (
    b"Received: from a.example.net by b.example.com; Mon, 1 Jan 2024 00:00:01 +0000\r\n"
    b"From: Ann Example <ann@example.com>\r\n"
    b"To: bob@example.org\r\n"
    b"Subject: Hello   there \r\n\tagain\r\n"
    b"Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n"
    b"Message-ID: <1@example.com>\r\n"
    b"MIME-Version: 1.0\r\n"
    b"Content-Type: text/plain; charset=utf-8\r\n"
    b"\r\n"
    b"Hello  world \t\r\n"
    b"  second line\r\n"
    b"\r\n\r\n"
)


def rsa_key(bits=2048):
    """(private PEM in PKCS#1, public PEM, base64 of the public DER) of an RSA key made once for each size."""
    return _made_key(bits)


@functools.cache
def _made_key(bits):
    key = rsa.generate_private_key(public_exponent=65537, key_size=bits)
    private = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                serialization.NoEncryption())
    public = key.public_key().public_bytes(serialization.Encoding.PEM,
                                           serialization.PublicFormat.SubjectPublicKeyInfo)
    der_b64 = "".join(public.decode().strip().splitlines()[1:-1])
    return private, public.decode(), der_b64


def record(bits=2048):
    return f"v=DKIM1; k=rsa; p={rsa_key(bits)[2]}"


def signer(**settings):
    """A Dkim that signs for DOMAIN and SELECTOR with the test key, for DKIM and DomainKeys."""
    signing = Dkim()
    signing.DkimDomain = signing.DomainKeyDomain = DOMAIN
    signing.DkimSelector = signing.DomainKeySelector = SELECTOR
    for name, value in settings.items():
        setattr(signing, name, value)
    private = rsa_key()[0].decode()
    succeeds(signing, signing.LoadDkimPk(private, ""))
    succeeds(signing, signing.LoadDomainKeyPk(private, ""))
    return signing


def verifier():
    """A Dkim that knows the test key for SELECTOR and DOMAIN."""
    checking = Dkim()
    succeeds(checking, checking.LoadPublicKey(SELECTOR, DOMAIN, rsa_key()[1]))
    return checking


def peer_dns(name, timeout=5):
    return record().encode()


def peer_verifies(message):
    return dkim.verify(message, dnsfunc=peer_dns)


def peer_sign(message, canonicalize=(b"relaxed", b"relaxed"), headers=None, **options):
    """The DKIM-Signature field that python3-dkim writes for the message."""
    return dkim.sign(message, SELECTOR.encode(), DOMAIN.encode(), rsa_key()[0], canonicalize=canonicalize,
                     include_headers=headers, **options)


def domainkeys_peer_sign(message, tmp_path, method="nofws", headers="from:to:subject"):
    key_file = tmp_path / "key.pem"
    key_file.write_bytes(rsa_key()[0])
    result = subprocess.run(["perl", str(PEER), "sign", str(key_file), DOMAIN, SELECTOR, method, headers],
                            input=message, capture_output=True, check=True)
    return result.stdout


def domainkeys_peer_verdict(message, tmp_path):
    record_file = tmp_path / "record.txt"
    record_file.write_text(f"k=rsa; p={rsa_key()[2]}")
    result = subprocess.run(["perl", str(PEER), "verify", str(record_file)], input=message, capture_output=True,
                            check=True)
    return result.stdout.decode().split()[0]
