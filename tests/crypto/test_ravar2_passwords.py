"""Key derivation, key wrap, bcrypt and one-time passwords."""
import base64
import hashlib
import time

import bcrypt
import pytest
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.keywrap import aes_key_wrap
from cryptography.hazmat.primitives.twofactor.hotp import HOTP
from Cryptodome.Protocol.KDF import PBKDF1

from ravar2_support import ravar
from support import fails, noise

SALT, SECRET = noise(8), noise(20, seed=1)


@pytest.mark.parametrize("digest", ["md5", "sha1", "sha256", "sha384", "sha512", "sha3_256"])
@pytest.mark.parametrize("password, charset, raw", [("é", "utf-8", b"\xc3\xa9"), ("é", "", b"\xe9"), ("610062", " HEX ", b"a\0b"),
                                                    ("QUFB" * 50, "base64", b"A" * 150)])
def test_pbkdf2(digest, password, charset, raw):
    derived = ravar().Pbkdf2(password, charset, digest, SALT.hex(), 3, 807, "hex")
    assert bytes.fromhex(derived) == hashlib.pbkdf2_hmac(digest, raw, SALT, 3, 100)


def test_pbkdf1_stops_at_a_zero_byte_and_at_one_digest():
    assert bytes.fromhex(ravar().Pbkdf1("610062", "hex", "sha1", SALT.hex(), 9, 512, "hex")) == PBKDF1(b"a", SALT, 20, 9)


@pytest.mark.parametrize("bits", [0, 128, 256, 512])
def test_key_from_a_password(bits):
    crypt = ravar(KeyLength=bits)
    expected = (hashlib.md5(b"\xe9").digest() + hashlib.md5(base64.b64encode(b"\xe9")).digest())[:bits // 8]
    assert crypt.GenerateSecretKey("é") == expected and crypt.GenEncodedSecretKey("é", "hex") == expected.hex().upper()
    fails(crypt, crypt.GenEncodedSecretKey("é", " Ascii"), "Cannot use ansi/ascii")
    assert crypt.SecretKey == b""
    crypt.SetSecretKeyViaPassword("é")
    assert crypt.SecretKey == expected


@pytest.mark.parametrize("kek_size, size", [(16, 16), (24, 40), (32, 400)])
def test_key_wrap(kek_size, size):
    crypt, kek, key = ravar(), noise(kek_size).hex(), noise(size, seed=1).hex().upper()
    wrapped = aes_key_wrap(bytes.fromhex(kek), bytes.fromhex(key)).hex().upper()
    assert crypt.AesKeyWrap(kek, key, "hex") == wrapped and crypt.AesKeyUnwrap(kek, wrapped, "hex") == key
    fails(crypt, crypt.AesKeyUnwrap(kek[::-1], wrapped, "hex"), "KEK is not the correct key.")
    fails(crypt, crypt.AesKeyWrap(kek, key + "00", "hex"), "Key data must be a multiple of 8 bytes in length.")
    fails(crypt, crypt.AesKeyWrap(kek[2:], key, "hex"), "16, 24 or 32")


def test_key_wrap_takes_two_blocks_at_least():
    crypt, kek = ravar(), noise(16).hex()
    with pytest.raises(ValueError):
        aes_key_wrap(bytes.fromhex(kek), bytes(8))
    fails(crypt, crypt.AesKeyWrap(kek, "00" * 8, "hex"), "Key data must be at least 16 bytes in length.")
    fails(crypt, crypt.AesKeyUnwrap(kek, "00" * 16, "hex"), "Key data must be at least 16 bytes in length.")


@pytest.mark.parametrize("password", ["", "pâté", "x" * 72])
def test_bcrypt(password):
    crypt = ravar(BCryptWorkFactor=2)
    for given, prefix in [(password, "$2a$04$"), ("$2b$" + password, "$2b$04$")]:
        hashed = crypt.BCryptHash(given)
        assert hashed.startswith(prefix) and bcrypt.checkpw(password.encode(), hashed.encode())
    theirs = bcrypt.hashpw(password.encode(), bcrypt.gensalt(4)).decode()
    assert crypt.BCryptVerify(password, theirs)
    assert not any(crypt.BCryptVerify(*pair) for pair in [("?" + password, theirs), (password, theirs[:29]), (password, "")])


@pytest.mark.parametrize("digest", [hashes.SHA1(), hashes.SHA256(), hashes.SHA512()], ids=lambda digest: digest.name)
def test_one_time_passwords(digest):
    crypt, secret = ravar(), base64.b32encode(SECRET).decode()
    for counter in (*range(20), 2**64 - 1):
        for asked, digits in [(6, 6), (12, 8)]:
            expected = HOTP(SECRET, digits, digest).generate(counter).decode()
            assert crypt.Hotp(secret, "base32", f"{counter:x}", asked, -1, digest.name) == expected

    def totp(t0, now, step=30):
        return crypt.Totp(SECRET.hex(), "hex", t0, now, step, 6, -1, digest.name).encode()

    peer = HOTP(SECRET, 6, digest)
    assert totp("0", "20000000000") == peer.generate(20000000000 // 30)
    assert totp("100", "50") == peer.generate(0) and totp("-100000000", "-5") == peer.generate(1)
    assert totp("-1", str(2**63 - 1), step=0) == peer.generate(2**32 - 1)
    assert totp(str(int(time.time()) - 1500), "", step=1000) == peer.generate(1)


def test_one_time_password_limits():
    crypt = ravar(VerboseLogging=True)
    # The HMAC of RFC 4226 appendix D for counter 0 begins cc93cf18 508d9493. It gives the code away, so it is not logged.
    assert crypt.Hotp("12345678901234567890", "ascii", "00", 8, 4, "sha1") == f"{0x508d9493 % 10**8:08}"
    assert "cc93cf18" not in crypt.LastErrorText.lower()
    fails(crypt, crypt.Hotp("00", "hex", "00" * 9, 6, -1, "sha1"), "counterHex must be 8 bytes in size")
    fails(crypt, crypt.Hotp("00", "hex", "00", 6, -1, "md5"), "too short")
