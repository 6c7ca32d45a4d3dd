import hashlib
import hmac
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305

import vantrel2
from harness import job
from support import configured, noise

DATA, KEY, NONCE = (memoryview(noise(size)) for size in (1 << 20, 32, 12))


def ravar(**properties):
    return configured(vantrel2.Ravar2(), **properties)


def digest_job(title, name, floor):
    @job(f"{title} of 1 MiB", peer="hashlib", floor=floor)
    def digest(folder):
        crypt = ravar(HashAlgorithm=title)
        return lambda: crypt.HashBytes(DATA), lambda: hashlib.new(name, DATA).digest()


def aead_job(title, algorithm, mode, peer_class, floor):
    @job(f"{title} of 1 MiB", peer="cryptography", floor=floor)
    def encrypt(folder):
        crypt, peer = ravar(CryptAlgorithm=algorithm, CipherMode=mode, SecretKey=KEY, IV=NONCE), peer_class(KEY)
        return lambda: crypt.EncryptBytes(DATA), lambda: peer.encrypt(NONCE, DATA.obj, None), lambda out: bytes(out[:len(DATA)])


digest_job("SHA-1", "sha1", 0.9)
digest_job("SHA-256", "sha256", 0.9)
digest_job("SHA-512", "sha512", 0.95)
digest_job("SHA3-256", "sha3_256", 0.7)
aead_job("AES-256-GCM", "aes", "gcm", AESGCM, 0.9)
aead_job("ChaCha20-Poly1305", "chacha20", "aead", ChaCha20Poly1305, 1.0)


@job("AES-256-CBC decryption of 1 MiB", peer="cryptography")
def cbc_decrypt(folder):
    crypt, peer = ravar(SecretKey=KEY, IV=KEY[:16], PaddingScheme=3), Cipher(algorithms.AES(KEY), modes.CBC(KEY[:16]))
    return lambda: crypt.DecryptBytes(DATA), lambda: peer.decryptor().update(DATA)


@job("CRC-32 of 1 MiB", peer="zlib", floor=2.0)
def crc32(folder):
    crypt = ravar()
    return lambda: crypt.CrcBytes("crc32", DATA), lambda: zlib.crc32(DATA)


@job("PBKDF2-SHA256, 100,000 rounds", peer="hashlib", floor=1.0)
def pbkdf2(folder):
    crypt = ravar()
    return (lambda: bytes.fromhex(crypt.Pbkdf2("password", "utf-8", "sha256", NONCE.hex(), 100_000, 256, "hex")),
            lambda: hashlib.pbkdf2_hmac("sha256", b"password", NONCE, 100_000))


@job("HMAC-SHA256 of 1,000 short messages", peer="hmac")
def short_macs(folder):
    crypt, messages = ravar(HashAlgorithm="sha256"), [DATA[at:at + 100] for at in range(1000)]
    crypt.SetHmacKeyBytes(KEY)
    return lambda: [crypt.HmacBytes(each) for each in messages], lambda: [hmac.digest(KEY.obj, each, "sha256") for each in messages]
