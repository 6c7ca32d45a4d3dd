"""Symmetric encryption in memory, against PyCryptodome, Nettle, OpenSSL and the published vectors."""
import base64
import ctypes
import hashlib

import pytest
from Cryptodome.Cipher import AES, ARC2, ARC4, DES, DES3, Blowfish, ChaCha20, ChaCha20_Poly1305
from Cryptodome.Util.Padding import pad

import vantrel2
from peers.vectors import records
from ravar2_support import cut, in_chunks, keyed, ravar
from support import bin_data, fails, noise, run, succeeds

KEY, IV, DATA = noise(32, seed=1), noise(16, seed=2), noise(1000)
SIZES = [0, 1, 7, 8, 15, 16, 17, 64, 129, 1000]
NO_KEY = "No secret key has been set.  Need a secret key for symmetric encryption algorithms"


def peer_encrypt(module, mode, key, data):
    size = module.block_size
    options = {"ecb": {}, "cbc": {"iv": IV[:size]}, "ofb": {"iv": IV[:size]}, "cfb": {"iv": IV[:size], "segment_size": 8 * size},
               "ctr": {"nonce": b"", "initial_value": IV[:size]}}[mode]
    if module is ARC2:
        options["effective_keylen"] = 128
    cipher = module.new(key, getattr(module, "MODE_" + mode.upper()), **options)
    return cipher.encrypt(pad(data, size) if mode in ("ecb", "cbc") else data)


def assert_encrypts(crypt, data, expected):
    assert succeeds(crypt, crypt.EncryptBytes(data)) == expected
    assert succeeds(crypt, crypt.DecryptBytes(expected)) == data
    if len(data) > 1:
        # Decryption needs its last block in the last chunk; encryption takes an empty one too.
        assert in_chunks(crypt, crypt.EncryptBytes, cut(data, 0, 1, 1, 20, 100, len(data) + 100)) == expected
        assert in_chunks(crypt, crypt.DecryptBytes, cut(expected, 0, 1, len(expected) // 2, len(expected) - 1)) == data


@pytest.mark.parametrize("mode", ["ecb", "cbc", "cfb", "ofb", "ctr"])
@pytest.mark.parametrize("name, module, key_size", [("aes", AES, 16), ("aes", AES, 24), ("rijndael", AES, 32), ("des", DES, 8),
                                                    ("3des", DES3, 16), ("3des", DES3, 24), ("rc2", ARC2, 16),
                                                    ("blowfish2", Blowfish, 7), ("blowfish2", Blowfish, 32)])
def test_block_ciphers_whole_and_in_chunks(name, module, key_size, mode):
    crypt = keyed(name, mode, KEY[:key_size], IV)
    for size in SIZES:
        assert_encrypts(crypt, DATA[:size], peer_encrypt(module, mode, KEY[:key_size], DATA[:size]))


@pytest.mark.parametrize("key_size", [16, 24, 32])
def test_twofish(key_size):
    nettle, schedule = ctypes.CDLL("libnettle.so.8"), ctypes.create_string_buffer(8192)
    padded = pad(DATA, 16)
    expected = ctypes.create_string_buffer(len(padded))
    nettle.nettle_twofish_set_key(schedule, ctypes.c_size_t(key_size), KEY)
    nettle.nettle_twofish_encrypt(schedule, ctypes.c_size_t(len(padded)), expected, padded)
    assert_encrypts(keyed("twofish", "ecb", KEY[:key_size]), DATA, expected.raw)


def test_old_blowfish_has_little_endian_halves_and_only_ecb():
    crypt = keyed("blowfish_old", "cbc", KEY[:16], IV)
    swapped = bytes(crypt.ByteSwap4321(pad(DATA[:21], 8)))
    assert_encrypts(crypt, DATA[:21], bytes(crypt.ByteSwap4321(Blowfish.new(KEY[:16], Blowfish.MODE_ECB).encrypt(swapped))))


def test_stream_ciphers():
    for size in (5, 16, 32):
        assert_encrypts(keyed("arc4", "cbc", KEY[:size]), DATA, ARC4.new(KEY[:size]).encrypt(DATA))
    peer = ChaCha20.new(key=KEY, nonce=IV[:12])
    peer.seek(7 * 64)
    assert_encrypts(keyed("chacha20", "cbc", KEY, IV[:12], InitialCount=7), DATA, peer.encrypt(DATA))
    short_key_stream = bytes.fromhex("89670952608364fd00b2f90936f031c8")  # draft-strombergson-chacha-test-vectors, TC1
    assert_encrypts(keyed("chacha20", "cbc", bytes(16), bytes(12)), bytes(16), short_key_stream)


@pytest.mark.parametrize("mode, files", [("ecb", "ECB/ECB"), ("cbc", "CBC/CBC"), ("cfb", "CFB/CFB128"), ("ofb", "OFB/OFB")])
def test_nist_aes(mode, files):
    for case in records(f"ciphers/AES/{files}[GKMV]*.rsp", last="ciphertext"):
        if case["section"] == "ENCRYPT":
            crypt = keyed("aes", mode, bytes.fromhex(case["key"]), bytes.fromhex(case.get("iv", "")), PaddingScheme=3,
                          EncodingMode="hex_lower")
            assert crypt.EncryptEncoded(case["plaintext"]) == case["ciphertext"]
            assert crypt.DecryptEncoded(case["ciphertext"]) == case["plaintext"]


def test_nist_gcm():
    for case in records("ciphers/AES/GCM/gcmDecrypt*.rsp", last="pt fail")[::7]:
        crypt = keyed("aes", "gcm", bytes.fromhex(case["key"]), bytes.fromhex(case["iv"]))
        assert crypt.SetEncodedAad(case["aad"], "hex") and crypt.SetEncodedAuthTag(case["tag"], "hex")
        plain = crypt.DecryptBytes(bytes.fromhex(case["ct"]))
        is_good = case["last"] == "pt" and len(case["tag"]) >= 24
        assert (crypt.LastMethodSuccess, plain.hex()) == (is_good, case["pt"] if is_good else "")


@pytest.mark.parametrize("name, mode", [("aes", "gcm"), ("chacha20", "aead")])
@pytest.mark.parametrize("size", [0, 64, 1000])
def test_authenticated_modes(name, mode, size):
    peer = AES.new(KEY, AES.MODE_GCM, nonce=IV[:12]) if mode == "gcm" else ChaCha20_Poly1305.new(key=KEY, nonce=IV[:12])
    peer.update(b"header")
    data = DATA[:size]
    expected, tag = peer.encrypt_and_digest(data)
    crypt = keyed(name, mode, KEY, IV[:12])
    crypt.SetEncodedAad("header", "ascii")
    assert crypt.EncryptBytes(data) == expected and crypt.GetEncodedAuthTag("hex") == tag.hex().upper()
    assert succeeds(crypt, crypt.DecryptBytes(expected)) == data
    assert crypt.InitialCount == (mode == "aead")

    # In chunks, the tag of ChaCha20-Poly1305 follows the data.
    chunked = expected + tag if mode == "aead" else expected
    assert in_chunks(crypt, crypt.EncryptBytes, cut(data, 3, 1000)) == chunked
    assert in_chunks(crypt, crypt.DecryptBytes, cut(chunked, 3, 2000)) == data

    for wrong in (bytes([tag[0] ^ 1]) + tag[1:], b"\xff" * 16, b""):
        crypt.SetEncodedAuthTag(wrong.hex(), "hex")
        fails(crypt, crypt.DecryptBytes(expected), "authentication tag not equal")
        assert tag.hex() not in crypt.LastErrorText.lower()  # the right tag would forge the message
    crypt.LastChunk = False
    crypt.DecryptBytes(expected)
    crypt.FirstChunk, crypt.LastChunk = False, True
    fails(crypt, crypt.DecryptBytes(bytes(16)), "authentication tag not equal")


@pytest.mark.parametrize("mode", ["cbc", "aead"])
@pytest.mark.parametrize("nonce_size", [8, 16, 24])
def test_chacha20_takes_a_nonce_of_twelve_bytes_only(mode, nonce_size):
    # A 24-byte nonce means XChaCha20 to other programs: cutting it to 12 would give other bytes, and repeat nonces.
    assert len(ChaCha20_Poly1305.new(key=KEY, nonce=bytes(24)).encrypt(DATA[:64])) == 64
    crypt = keyed("chacha20", mode, KEY, bytes(nonce_size))
    fails(crypt, crypt.EncryptBytes(DATA[:64]), "ChaCha20 needs an 12-byte IV.")


@pytest.mark.parametrize("scheme, ending, is_removed", [(0, b"\3\3\3", True), (1, b"\3", True), (2, b"", False),
                                                        (3, bytes(3), False), (4, b"   ", False)])
def test_padding_schemes(scheme, ending, is_removed):
    crypt = keyed("aes", "ecb", KEY, PaddingScheme=scheme)
    encrypted = bytes(crypt.EncryptBytes(DATA[:13]))
    padded = AES.new(KEY, AES.MODE_ECB).decrypt(encrypted)
    assert padded.startswith(DATA[:13]) and padded.endswith(ending)
    assert crypt.DecryptBytes(encrypted) == (DATA[:13] if is_removed else padded)


def test_forms_of_input_and_output():
    crypt, text = keyed("aes", "cbc", KEY, IV, Charset="utf-16", VerboseLogging=True), "pâté €"
    plain = text.encode("utf-16-le")
    expected = peer_encrypt(AES, "cbc", KEY, plain)
    encoded = base64.b64encode(expected).decode()
    assert crypt.EncryptString(text) == expected and crypt.EncryptStringENC(text) == crypt.EncryptBytesENC(plain) == encoded
    assert crypt.DecryptString(expected) == crypt.DecryptStringENC(encoded) == text and crypt.DecryptBytesENC(encoded) == plain
    # Verbose logging tells the size of the plaintext, never its bytes.
    for method, argument in (crypt.EncryptStringENC, text), (crypt.DecryptStringENC, encoded):
        assert method(argument) and "dataNumBytes" in crypt.LastErrorText and "dataHex" not in crypt.LastErrorText

    secret, builder, data = vantrel2.SecureString(), vantrel2.StringBuilder(), bin_data(b"replaced")
    assert crypt.DecryptSecureENC(encoded, secret) and secret.Access() == text and "dataHex" not in crypt.LastErrorText
    assert crypt.EncryptSecureENC(secret) == encoded and "dataHex" not in crypt.LastErrorText
    builder.Append(text)
    assert crypt.EncryptSb(builder, data) and data.GetBinary() == expected
    assert crypt.DecryptSb(data, builder) and builder.GetAsString() == 2 * text and data.GetBinary() == plain
    assert crypt.EncryptBd(data) and data.GetBinary() == expected
    assert crypt.DecryptBd(data) and data.GetBinary() == plain
    assert not crypt.DecryptBd(data) and data.GetBinary() == plain
    crypt.Charset = "hex"
    assert crypt.DecryptString(expected) == plain.hex().upper()


def test_refusals():
    crypt = ravar()
    fails(crypt, crypt.EncryptBytes(DATA), NO_KEY)
    crypt.SecretKey = KEY
    fails(crypt, crypt.EncryptStringENC("日本"), "Character encoding conversion failed.")
    fails(crypt, crypt.DecryptBytes(DATA[:17]), "not a multiple of the cipher block size")
    for method in (crypt.DecryptStringENC, crypt.DecryptBytesENC, crypt.DecryptEncoded, crypt.EncryptEncoded):
        fails(crypt, method("!!!"), "Input string does not conform to EncodingMode")
    assert succeeds(crypt, crypt.DecryptStringENC("")) == ""
    crypt.CryptAlgorithm = "blowfish"
    fails(crypt, crypt.DecryptBytes(DATA), 'use "blowfish2" instead of "blowfish"')


@pytest.mark.parametrize("cipher, digest, settings", [("aes-256-cbc", "sha256", {}), ("aes-128-ctr", "md5", {"KeyLength": 128, "CipherMode": "ctr"}),
                                                      ("des-ede3-cbc", "sha1", {"KeyLength": 192, "CryptAlgorithm": "3des"})])
def test_salted_data_of_openssl(cipher, digest, settings):
    encrypted = run("openssl", "enc", f"-{cipher}", "-md", digest, "-k", "pässword", stdin=DATA)
    crypt = ravar(HashAlgorithm=digest, **settings)
    crypt.SetSecretKeyViaPassword("pässword")
    assert crypt.DecryptBytes(encrypted) == in_chunks(crypt, crypt.DecryptBytes, cut(encrypted, 16, 40)) == DATA
    fails(crypt, crypt.DecryptBytes(encrypted[:15]), "Not enough bytes for the salt.")


def test_salt_header_counts_only_at_the_start_and_after_a_password():
    data = b"Salted__" + DATA[:24]
    crypt = keyed("aes", "ecb", KEY, PaddingScheme=3)
    assert len(crypt.DecryptBytes(data)) == len(data) and crypt.SecretKey == KEY
    crypt.SetSecretKeyViaPassword("password")
    assert len(in_chunks(crypt, crypt.DecryptBytes, [DATA[:16], data])) == 16 + len(data)
    crypt.CryptAlgorithm = "none"
    assert crypt.DecryptBytes(data) == data


def test_password_based_schemes():
    crypt = ravar(PbesPassword="sésame", Salt=IV[:8], IterationCount=5, IV=IV)
    derived = "sésame".encode("cp1252") + IV[:8]
    for _ in range(5):
        derived = hashlib.sha1(derived).digest()
    pbes1 = DES.new(derived[:8], DES.MODE_CBC, derived[8:16]).encrypt(pad(DATA, 8))
    pbes2 = peer_encrypt(AES, "cbc", hashlib.pbkdf2_hmac("sha384", "sésame".encode("cp1252"), IV[:8], 5, 32), DATA)
    for crypt.CryptAlgorithm, crypt.PbesAlgorithm, crypt.HashAlgorithm, expected in [("pbes1", "des", "sha1", pbes1),
                                                                                    ("pbes2", "aes", "sha384", pbes2)]:
        assert crypt.EncryptBytes(DATA) == expected and crypt.DecryptBytes(expected) == DATA


def test_mysql_functions():
    crypt, password = ravar(), "a password of more than 16 bytes"
    key = bytes(a ^ b for a, b in zip(*cut(password.encode(), 16)))
    expected = peer_encrypt(AES, "ecb", key, b"caf\xe9").hex().upper()
    assert crypt.MySqlAesEncrypt("café", password) == expected and crypt.MySqlAesDecrypt(expected, password) == "café"
    fails(crypt, crypt.MySqlAesDecrypt("zz", password), "Hex input invalid.")
