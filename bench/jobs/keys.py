from cryptography.hazmat.primitives import serialization

import vantrel2
from harness import job
from peers.keys import our_private_key, public_bytes, sample_key


def public_der(key):
    if isinstance(key, vantrel2.PrivateKey):
        key = key.GetPublicKey()
    if isinstance(key, vantrel2.PublicKey):
        return bytes(key.GetDer(key.KeyType == "ecc"))
    if hasattr(key, "public_key"):
        key = key.public_key()
    return key.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)


@job("Load an RSA public key from PEM", peer="cryptography")
def load_public_pem(folder):
    pem, ours = public_bytes(sample_key("rsa")), vantrel2.PublicKey()
    text = pem.decode()
    return lambda: ours.LoadFromString(text) and ours, lambda: serialization.load_pem_public_key(pem), public_der


@job("Load an encrypted PKCS#8 P-256 key", peer="cryptography")
def load_encrypted_key(folder):
    ours = our_private_key(sample_key("p256"))
    der = bytes(ours.GetPkcs8Encrypted("secret"))
    return (lambda: ours.LoadPkcs8Encrypted(memoryview(der), "secret") and ours,
            lambda: serialization.load_der_private_key(der, b"secret"), public_der)
