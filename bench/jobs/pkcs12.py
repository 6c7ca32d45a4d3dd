import datetime
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from harness import job
from vantrel2 import Pem, Pfx

PASSWORD = "secret"


def sample_pfx(key, scheme):
    name = x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, "Sample")])
    now = datetime.datetime.utcnow()
    cert = x509.CertificateBuilder(name, name, key.public_key(), 1, now, now).sign(key, hashes.SHA256())
    protection = serialization.PrivateFormat.PKCS12.encryption_builder().key_cert_algorithm(scheme)
    return pkcs12.serialize_key_and_certificates(b"sample", key, cert, None, protection.build(PASSWORD.encode()))


def loaders(data):
    return (lambda: Pfx().LoadPfxBytes(memoryview(data), PASSWORD),
            lambda: pkcs12.load_pkcs12(data, PASSWORD.encode()).key is not None)


@job("Load a PFX: RSA key, PBES2 with AES-256", peer="cryptography", floor=0.8)
def load_pbes2(folder):
    return loaders(sample_pfx(rsa.generate_private_key(65537, 2048), pkcs12.PBES.PBESv2SHA256AndAES256CBC))


@job("Load a PFX: P-256 key, triple DES", peer="cryptography", floor=0.8)
def load_triple_des(folder):
    return loaders(sample_pfx(ec.generate_private_key(ec.SECP256R1()), pkcs12.PBES.PBESv1SHA1And3KeyTripleDESCBC))


@job("Load the system's roots as one PEM text", peer="cryptography")
def load_bundle(folder):
    text = Path("/etc/ssl/certs/ca-certificates.crt").read_text()
    end = "-----END CERTIFICATE-----\n"

    def ours():
        pem = Pem()
        pem.LoadPem(text, "")
        return pem.NumCerts

    return ours, lambda: len([x509.load_pem_x509_certificate((block + end).encode()) for block in text.split(end)[:-1]])
