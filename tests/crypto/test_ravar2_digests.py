"""Digests, checksums and MACs, against hashlib, PHP, PyCryptodome and the published vectors."""
import hashlib
import hmac
import json
import zlib

import pytest
from cryptography.hazmat.primitives.poly1305 import Poly1305
from Cryptodome.Hash import HMAC, MD2, MD4, RIPEMD160

from peers.vectors import records
from ravar2_support import cut, ravar
from support import bin_data, fails, noise, run, succeeds

# Around the block and padding boundaries of every algorithm.
SIZES = [0, 1, 15, 16, 55, 56, 63, 64, 65, 71, 72, 111, 112, 117, 118, 127, 128, 129, 135, 136, 144, 239, 240, 256, 1000]
DATA = noise(1000)
MIB = 1 << 20


def php_digests(name):
    program = f"$data = stream_get_contents(STDIN); echo json_encode(array_map(fn($n) => hash('{name}', substr($data, 0, $n)), {SIZES}));"
    return json.loads(run("php", "-r", program, stdin=DATA))


def running(crypt, first, *more):
    succeeds(crypt, crypt.HashBeginBytes(first))
    for piece in more:
        succeeds(crypt, crypt.HashMoreBytes(piece))
    return succeeds(crypt, crypt.HashFinal())


PHP_HASHES = [(name, {"HashAlgorithm": name}) for name in
              "md2 md4 md5 sha1 sha256 sha384 sha512 sha3-224 sha3-256 sha3-384 sha3-512 ripemd128 ripemd160 ripemd256 ripemd320".split()]
PHP_HASHES += [(f"haval{bits},{rounds}", {"HashAlgorithm": "haval", "KeyLength": bits + 8, "HavalRounds": rounds})
               for bits in (128, 160, 192, 224, 256) for rounds in (3, 4, 5)]


@pytest.mark.parametrize("name, settings", PHP_HASHES, ids=[name for name, _ in PHP_HASHES])
def test_whole_running_and_file_digests(name, settings, tmp_path):
    crypt = ravar(EncodingMode="hex_lower", **settings)
    expected = php_digests(name)
    assert [crypt.HashBytesENC(DATA[:size]) for size in SIZES] == expected
    assert running(crypt, *cut(DATA, 0, 1, 64, 200, 333)).hex() == expected[-1]
    (tmp_path / "data").write_bytes(DATA)
    assert crypt.HashFileENC(str(tmp_path / "data")) == crypt.HashFile(str(tmp_path / "data")).hex() == expected[-1]


def test_haval_settings_out_of_range_take_the_nearest_form():
    crypt = ravar(EncodingMode="hex_lower", HashAlgorithm="haval")
    for key_length, rounds, name in [(0, 0, "haval128,3"), (159, 2, "haval128,3"), (255, 4, "haval224,4"),
                                     (300, 9, "haval256,5")]:
        crypt.KeyLength, crypt.HavalRounds = key_length, rounds
        assert [crypt.HashBytesENC(DATA[:size]) for size in SIZES] == php_digests(name), (key_length, rounds)


@pytest.mark.parametrize("name, files", [("sha1", "SHA1/SHA1"), ("sha256", "SHA2/SHA256"), ("sha384", "SHA2/SHA384"),
                                         ("sha512", "SHA2/SHA512"), ("sha3-256", "SHA3/SHA3_256")])
def test_nist_digests(name, files):
    crypt = ravar(HashAlgorithm=name)
    for case in records(f"hashes/{files}[LS]*Msg.rsp", last="md"):
        assert crypt.HashBytes(bytes.fromhex(case["msg"])[:int(case["len"]) // 8]).hex() == case["md"]


@pytest.mark.parametrize("bits", [128, 224, 256, 384, 512])
@pytest.mark.parametrize("key", [b"", noise(64)], ids=["plain", "keyed"])
def test_blake2b_is_keyed_by_the_secret_key(bits, key):
    crypt = ravar(HashAlgorithm=f"BLAKE2b-{bits}", SecretKey=key)
    assert crypt.HashAlgorithm == f"blake2b-{bits}"
    for size in SIZES:
        expected = hashlib.blake2b(DATA[:size], digest_size=bits // 8, key=key).digest()
        assert crypt.HashBytes(DATA[:size]) == running(crypt, *cut(DATA[:size], 5, 128)) == expected


def test_tree_hash_and_combine(tmp_path):
    data = noise(2 * MIB + 5)
    leaves = [hashlib.sha256(leaf).digest() for leaf in cut(data, MIB, 2 * MIB)]
    root = hashlib.sha256(hashlib.sha256(leaves[0] + leaves[1]).digest() + leaves[2]).digest()
    (tmp_path / "data").write_bytes(data)
    crypt = ravar(HashAlgorithm="sha256-tree-hash")
    assert crypt.HashBytes(data) == running(crypt, *cut(data, 7, MIB + 1)) == crypt.HashFile(str(tmp_path / "data")) == root
    crypt.HashAlgorithm = "sha256-tree-combine"
    assert crypt.HashBytes(b"".join(leaves)) == running(crypt, *cut(b"".join(leaves), 40)) == root


@pytest.mark.parametrize("settings", [{"HashAlgorithm": "gost"}, {"HashAlgorithm": "blake2b", "SecretKey": bytes(65)},
                                      {"HashAlgorithm": "sha256-tree-combine"}])
def test_no_digest_is_a_failure(settings):
    crypt = ravar(**settings)
    fails(crypt, crypt.HashBytes(b"abc"))
    fails(crypt, crypt.HashStringENC("abc"))
    fails(crypt, crypt.HashFile(__file__), "Invalid hash algorithm ID for hashing data source")
    crypt.HashBeginBytes(b"abc")
    fails(crypt, crypt.HashFinalENC())


def test_running_digests_of_different_families_are_independent():
    crypt = ravar(Charset="utf-8", HashAlgorithm="sha512")
    assert succeeds(crypt, crypt.HashFinal()) == b""
    crypt.HashBeginString("discarded")
    crypt.HashBeginString("é")
    crypt.HashAlgorithm = "md5"
    crypt.HashMoreString("other")
    assert crypt.HashFinal() == hashlib.md5(b"other").digest()
    crypt.HashAlgorithm = "sha256"
    assert crypt.HashFinal() == hashlib.sha512("é".encode()).digest()


@pytest.mark.parametrize("charset, encoded", [("ansi", b"\xe9"), ("utf-8", b"\xc3\xa9"), ("utf-16", b"\xe9\0"),
                                              ("bom-utf-8", b"\xef\xbb\xbf\xc3\xa9")])
def test_text_is_hashed_in_the_charset(charset, encoded):
    assert ravar(Charset=charset).HashString("é") == hashlib.sha1(encoded).digest()


def test_checksums(tmp_path):
    crypt, data, path = ravar(), noise(600_000), str(tmp_path / "data")
    assert crypt.WriteFile(path, data) and crypt.ReadFile(path) == data
    assert crypt.CrcBytes("", data) == crypt.CrcFile("crc32", path) == zlib.crc32(data)
    assert crypt.CrcBytes("CRC-8", b"123456789") == 0xF4
    assert crypt.CrcFile("crc8", path) == crypt.CrcBytes("crc8", data)
    assert crypt.CrcFile("crc32", path + ".missing") == 0


def php_hmacs(name, sizes):
    program = f"$data = stream_get_contents(STDIN); echo json_encode(array_map(fn($n) => hash_hmac('{name}', $data, substr($data, 0, $n)), {sizes}));"
    return [bytes.fromhex(mac) for mac in json.loads(run("php", "-r", program, stdin=DATA))]


# Every hash the HMAC takes, with key lengths around its block length (for SHA-3 its rate).
@pytest.mark.parametrize("name", "md2 md4 md5 ripemd128 ripemd160 ripemd256 ripemd320 sha1 sha256 sha384 sha512 "
                         "sha3-224 sha3-256 sha3-384 sha3-512".split())
def test_hmac(name):
    crypt = ravar(HashAlgorithm=name)
    sizes = SIZES + [103, 104, 105, 143, 145]
    module = {"md2": MD2, "md4": MD4, "ripemd160": RIPEMD160}.get(name)
    if name in ("ripemd128", "ripemd256", "ripemd320"):
        expected = php_hmacs(name, sizes)
    else:
        expected = [HMAC.new(DATA[:size], DATA, module).digest() if module else
                    hmac.digest(DATA[:size], DATA, name.replace("-", "_")) for size in sizes]
    for size, mac in zip(sizes, expected):
        crypt.SetHmacKeyBytes(DATA[:size])
        assert crypt.HmacBytes(DATA) == crypt.MacBytes(DATA) == mac, size


def test_forms_of_mac_keys_and_results():
    crypt = ravar(Charset="utf-8", EncodingMode="hex_lower", VerboseLogging=True)
    data, expected = bin_data("é".encode()), hmac.new("clé".encode(), "é".encode(), "sha1").hexdigest()
    for set_key, *arguments in [(crypt.SetHmacKeyString, "clé"), (crypt.SetMacKeyString, "clé"),
                                (crypt.SetHmacKeyEncoded, "636cc3a9", "hex"), (crypt.SetMacKeyEncoded, "Y2zDqQ==", "?")]:
        crypt.SetMacKeyBytes(b"old")
        set_key(*arguments)
        assert {crypt.HmacBytesENC("é".encode()), crypt.HmacString("é").hex(), crypt.MacBytesENC("é".encode()),
                crypt.MacString("é").hex(), crypt.MacStringENC("é"), crypt.MacBdENC(data), crypt.HmacStringENC("é")} == {expected}
    assert "636CC3A9" not in crypt.LastErrorText.upper()
    assert crypt.HashBdENC(data) == hashlib.sha1("é".encode()).hexdigest()
    crypt.HashAlgorithm = "haval"
    fails(crypt, crypt.HmacStringENC("é"))


def test_poly1305():
    crypt, key = ravar(MacAlgorithm="Poly-1305"), noise(32, seed=1)
    crypt.SetMacKeyBytes(key[:31])
    fails(crypt, crypt.MacBytes(DATA), "Poly1305 mac key must be 32 bytes (256 bits)")
    crypt.SetMacKeyBytes(key)
    for size in SIZES:
        assert crypt.MacBytes(DATA[:size]) == Poly1305.generate_tag(key, DATA[:size])
    # Long enough for the paths that take several blocks at a time, and with every limb at its largest.
    for mac_key in (key, b"\xff" * 32):
        crypt.SetMacKeyBytes(mac_key)
        for data in (noise(5001), b"\xff" * 5001):
            assert crypt.MacBytes(data) == Poly1305.generate_tag(mac_key, data)
    crypt.SetMacKeyBytes(key)
    assert crypt.HmacBytes(DATA) == hmac.digest(key, DATA, "sha1")
    crypt.MacAlgorithm = "umac"
    fails(crypt, crypt.MacBytes(DATA))
