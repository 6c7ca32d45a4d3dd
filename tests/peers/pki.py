"""A small certificate authority on `cryptography`, for every test that needs certificates.

    root = pki.root()
    server = root.issue_ca().issue("localhost", hosts=["localhost", "127.0.0.1"])
    context.load_cert_chain(server.write(tmp_path / "server.pem"))
"""
import datetime
import functools
import ipaddress
import itertools
from dataclasses import dataclass
from typing import Optional

import vantrel2
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed25519, rsa
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat, pkcs12
from cryptography.x509.oid import NameOID
from support import succeeds

KEY_KINDS = {
    "rsa": lambda: rsa.generate_private_key(65537, 2048),
    "dsa": lambda: dsa.generate_private_key(1024),
    "p256": lambda: ec.generate_private_key(ec.SECP256R1()),
    "p384": lambda: ec.generate_private_key(ec.SECP384R1()),
    "p521": lambda: ec.generate_private_key(ec.SECP521R1()),
    "ed25519": ed25519.Ed25519PrivateKey.generate,
}

_numbers = itertools.count(1)


def new_key(kind="p256"):
    return KEY_KINDS[kind]()


@functools.cache
def shared_key(kind="rsa"):
    """The same key at every call, for tests that would otherwise wait for a new RSA key."""
    return new_key(kind)


def key_pem(key, form=PrivateFormat.PKCS8):
    return key.private_bytes(Encoding.PEM, form, serialization.NoEncryption()).decode()


def days_from_now(days):
    return datetime.datetime.utcnow().replace(microsecond=0) + datetime.timedelta(days=days)


@dataclass
class Identity:
    """A certificate with its private key. Any of them can issue others."""
    cert: x509.Certificate
    key: object
    issuer: Optional["Identity"] = None

    def issue(self, name="Test Subject", **options):
        """Takes the options of `certify`."""
        return certify(name, self, **options)

    def issue_ca(self, name=None, **options):
        return certify(name or f"Test Intermediate {next(_numbers)}", self, ca=True, **options)

    @property
    def chain(self):
        """This identity and its issuers, up to and with the root."""
        return [self] + (self.issuer.chain if self.issuer else [])

    @property
    def der(self):
        return self.cert.public_bytes(Encoding.DER)

    @property
    def pem(self):
        return self.cert.public_bytes(Encoding.PEM).decode()

    @property
    def key_pem(self):
        return key_pem(self.key)

    @property
    def chain_pem(self):
        return "".join(link.pem for link in self.chain)

    def pfx(self, password="secret"):
        issuers = [link.cert for link in self.chain[1:]]
        protection = serialization.BestAvailableEncryption(password.encode())
        return pkcs12.serialize_key_and_certificates(b"test", self.key, self.cert, issuers, protection)

    def write(self, path, key=True, chain=True):
        """Writes one PEM file and returns its path as text."""
        path.write_text((self.chain_pem if chain else self.pem) + (self.key_pem if key else ""))
        return str(path)

    def load(self, key=True, chain=True):
        """As a vantrel2.Cert, which may have the private key and know the issuers."""
        certs = reversed(self.chain) if chain else [self]
        text = "".join(link.pem for link in certs) + (self.key_pem if key else "")
        cert = vantrel2.Cert()
        succeeds(cert, cert.LoadFromBinary(memoryview(text.encode())))
        return cert


def root(name=None, **options):
    """A self-signed authority. Takes the options of `certify`."""
    return certify(name or f"Test Root {next(_numbers)}", None, ca=True, **options)


def certify(name, issuer=None, *, key="p256", ca=False, hosts=(), email=None, purposes=(), extensions=(), serial=None,
            valid=(-1, 365), digest=hashes.SHA256(), key_ids=True):
    """`name` is a common name or an x509.Name, `key` a kind or a key, `valid` two day offsets or two datetimes."""
    key = new_key(key) if isinstance(key, str) else key
    subject = _subject(name, email)
    signing_key = issuer.key if issuer else key
    start, end = (days_from_now(when) if isinstance(when, int) else when for when in valid)
    builder = x509.CertificateBuilder(issuer.cert.subject if issuer else subject, subject, key.public_key(),
                                      serial or x509.random_serial_number(), start, end)
    builder = builder.add_extension(x509.BasicConstraints(ca, None), critical=True)

    extensions = list(extensions)
    if key_ids:
        extensions.append(x509.SubjectKeyIdentifier.from_public_key(key.public_key()))
        extensions.append(x509.AuthorityKeyIdentifier.from_issuer_public_key(signing_key.public_key()))
    if hosts or email:
        names = [_host(host) for host in hosts] + ([x509.RFC822Name(email)] if email else [])
        extensions.append(x509.SubjectAlternativeName(names))
    for extension in extensions:
        builder = builder.add_extension(extension, critical=False)
    if purposes:
        # Critical, as a time-stamp authority must have it.
        builder = builder.add_extension(x509.ExtendedKeyUsage(purposes), critical=True)

    digest = None if isinstance(signing_key, ed25519.Ed25519PrivateKey) else digest
    return Identity(builder.sign(signing_key, digest), key, issuer)


def _subject(name, email):
    if isinstance(name, x509.Name):
        return name
    values = {NameOID.COMMON_NAME: name, NameOID.EMAIL_ADDRESS: email}
    return x509.Name([x509.NameAttribute(oid, value) for oid, value in values.items() if value])


def _host(host):
    try:
        return x509.IPAddress(ipaddress.ip_address(host))
    except ValueError:
        return x509.DNSName(host)
