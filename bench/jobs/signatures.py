from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding

import vantrel2
from harness import job
from peers.keys import our_private_key, our_public_key, sample_key
from support import bin_data, noise

MESSAGE = noise(100)
RSA_SCHEME = (padding.PKCS1v15(), hashes.SHA256())
ECDSA = ec.ECDSA(hashes.SHA256())


def batches(ours, theirs):
    """Each gives the last of 100 results."""
    return lambda: [ours() for _ in range(100)][-1], lambda: [theirs() for _ in range(100)][-1]


def our_rsa():
    rsa = vantrel2.Rsa()
    rsa.ImportPrivateKeyObj(our_private_key(sample_key("rsa")))
    return rsa


@job("100 RSA-2048 signatures", peer="cryptography", floor=1.0)
def rsa_sign(folder):
    rsa, key = our_rsa(), sample_key("rsa")
    return batches(lambda: rsa.SignBytes(memoryview(MESSAGE), "sha256"), lambda: key.sign(MESSAGE, *RSA_SCHEME))


@job("100 RSA-2048 verifications", peer="cryptography")
def rsa_verify(folder):
    rsa, public, signature = our_rsa(), sample_key("rsa").public_key(), sample_key("rsa").sign(MESSAGE, *RSA_SCHEME)
    return batches(lambda: rsa.VerifyBytes(memoryview(MESSAGE), "sha256", memoryview(signature)),
                   lambda: not public.verify(signature, MESSAGE, *RSA_SCHEME))


@job("100 P-256 signatures", peer="cryptography", floor=0.5)
def p256_sign(folder):
    ecc, prng, data, key = vantrel2.Ecc(), vantrel2.Prng(), bin_data(MESSAGE), sample_key("p256")
    ours = our_private_key(key)
    return (*batches(lambda: bytes.fromhex(ecc.SignBd(data, "sha256", "hex", ours, prng)), lambda: key.sign(MESSAGE, ECDSA)),
            lambda signature: key.public_key().verify(signature, MESSAGE, ECDSA))


@job("100 P-256 verifications", peer="cryptography", floor=0.5)
def p256_verify(folder):
    ecc, data, key = vantrel2.Ecc(), bin_data(MESSAGE), sample_key("p256")
    ours, public, signature = our_public_key(key), key.public_key(), key.sign(MESSAGE, ECDSA)
    return batches(lambda: ecc.VerifyBd(data, "sha256", signature.hex(), "hex", ours) == 1,
                   lambda: not public.verify(signature, MESSAGE, ECDSA))


@job("100 Ed25519 signatures", peer="cryptography", floor=1.0)
def ed25519_sign(folder):
    eddsa, data, key = vantrel2.EdDSA(), bin_data(MESSAGE), sample_key("ed25519")
    ours = our_private_key(key)
    return batches(lambda: bytes.fromhex(eddsa.SignBdENC(data, "hex", ours)), lambda: key.sign(MESSAGE))


@job("100 Ed25519 verifications", peer="cryptography", floor=1.0)
def ed25519_verify(folder):
    eddsa, data, key = vantrel2.EdDSA(), bin_data(MESSAGE), sample_key("ed25519")
    ours, public, signature = our_public_key(key), key.public_key(), key.sign(MESSAGE)
    return batches(lambda: eddsa.VerifyBdENC(data, signature.hex(), "hex", ours), lambda: not public.verify(signature, MESSAGE))
