import re
from pathlib import Path

from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from harness import job
from vantrel2 import Cert


def system_roots():
    bundle = Path("/etc/ssl/certs/ca-certificates.crt").read_text()
    return re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n", bundle, re.DOTALL)


def loaded(text):
    cert = Cert()
    cert.LoadPem(text)
    return cert


@job("Load every system root and read its subject", peer="cryptography", floor=1.0)
def load(folder):
    texts = system_roots()
    blocks = [text.encode() for text in texts]
    return (lambda: len([loaded(text).SubjectDN for text in texts]),
            lambda: len([x509.load_pem_x509_certificate(block).subject.rfc4514_string() for block in blocks]))


@job("Load every system root and verify its signature", peer="cryptography")
def verify(folder):
    texts = system_roots()

    def peer_verifies(text):
        cert = x509.load_pem_x509_certificate(text.encode())
        key, digest = cert.public_key(), cert.signature_hash_algorithm
        how = (padding.PKCS1v15(), digest) if isinstance(key, rsa.RSAPublicKey) else (ec.ECDSA(digest),)
        key.verify(cert.signature, cert.tbs_certificate_bytes, *how)
        return True

    return lambda: [loaded(text).VerifySignature() for text in texts], lambda: list(map(peer_verifies, texts))
