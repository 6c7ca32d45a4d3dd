"""The settings of Ravar2, its key material and its conversions."""
import base64
import bz2
import uuid

import pytest

from ravar2_support import ravar
from support import fails, noise, succeeds


@pytest.mark.parametrize("name, default, readings", [
    ("CryptAlgorithm", "aes", {" 3-DES": "3des", "unknown": "3des"}),
    ("CipherMode", "cbc", {"G CM": "gcm", "xts": "ecb", "CB-anything": "cbc"}),
    ("HashAlgorithm", "sha1", {"SHA-384": "sha384", "sha224": "sha1", "SHA3-512": "sha3-512"}),
    ("Charset", "windows-1252", {" UTF-8": "utf-8", "unknown": "windows-1252"}),
    ("SigningAlg", "PKCS1-V1_5", {"PSS": "RSASSA-PSS", "other": "PKCS1-V1_5"}),
    ("Pkcs7CryptAlg", "aes", {"3des": "des", "unknown": "aes"}),
    ("HavalRounds", 3, {7: 5, 0: 3}),
    ("BCryptWorkFactor", 10, {2: 4, 40: 31}),
    ("IterationCount", 1024, {-5: 1}),
    ("IV", b"", {b"short": b"short" + bytes(11), b"x" * 20: b"x" * 16}),
])
def test_settings_read_back_in_their_stored_form(name, default, readings):
    crypt = ravar()
    assert getattr(crypt, name) == default
    for value, expected in readings.items():
        setattr(crypt, name, value)
        assert getattr(crypt, name) == expected


@pytest.mark.parametrize("name, block_size, iv_size", [("aes", 16, 16), ("des", 8, 8), ("arc4", 1, 1), ("chacha20", 1, 12),
                                                       ("pbes1", 0, 0), ("pbes2", 0, 16)])
def test_random_iv_fits_the_algorithm(name, block_size, iv_size):
    crypt, seen = ravar(CryptAlgorithm=name), 0
    for _ in range(30):
        crypt.RandomizeIV()
        seen |= int.from_bytes(crypt.IV, "big")
    assert [byte != 0 for byte in seen.to_bytes(16, "big")] == [at < iv_size for at in range(16)]
    assert crypt.BlockSize == block_size and bytes.fromhex(crypt.GetEncodedIV("hex")) == crypt.IV[:iv_size]


def test_key_material():
    crypt = ravar(KeyLength=100, VerboseLogging=True)
    crypt.RandomizeKey()
    assert len(crypt.SecretKey) == 12
    crypt.EncryptBytes(b"")
    assert crypt.KeyLength == 128
    crypt.SetEncodedKey("0123456789ABCDEF", "hex")
    assert "0123456789" not in crypt.LastErrorText
    crypt.SetEncodedKey("", "hex")
    assert (crypt.KeyLength, crypt.GetEncodedKey("unknown")) == (64, "ASNFZ4mrze8=")
    crypt.SetEncodedSalt("c2FsdA==", "base64")
    crypt.SetEncodedIV("ff", "hex")
    assert (crypt.Salt, crypt.GetEncodedSalt("ascii"), crypt.IV) == (b"salt", "salt", b"\xff" + bytes(15))
    assert len(base64.b64decode(crypt.GenRandomBytesENC(33))) == 33 and crypt.GenRandomBytesENC(-1) == ""
    assert uuid.UUID(crypt.GenerateUuid()).version == 4


def test_conversions():
    crypt = ravar()
    assert [crypt.EncodeInt(*case, "hex") for case in [(258, 4, 0), (258, 4, 1), (-1, 6, 0), (258, 1, 0), (1, 0, 0)]] == [
        "00000102", "02010000", "0000FFFFFFFF", "02", ""]
    assert crypt.Encode(b"\xfb", "unknown") == crypt.ReEncode("FB", "hex", "base64") == "+w=="
    assert crypt.EncodeString("é", "utf-8", "hex") == "C3A9" and crypt.DecodeString("E9", "iso-8859-1", "hex") == "é"
    assert crypt.StringToBytes("日本", "shift_jis") == "日本".encode("shift_jis")
    assert crypt.BytesToString("日本".encode("euc_jp"), "euc-jp") == "日本"
    assert crypt.BytesToString("日本".encode("utf-8-sig"), "utf-8") == "日本"
    fails(crypt, crypt.StringToBytes("text", "unknown"))
    fails(crypt, crypt.StringToBytes("a日", "iso-8859-1"))
    assert [crypt.TrimEndingWith("abcxyxy", ending) for ending in ("xy", "XY", "")] == ["abc", "abcxyxy", "abcxyxy"]
    assert crypt.ByteSwap4321(b"123456") == b"432165"


def test_uu_options_count_only_in_that_encoding_mode():
    writer, reader = ravar(UuMode="600", UuFilename="a.bin"), ravar()
    assert writer.Encode(b"data", "uu").startswith("begin 644 file.dat")
    writer.EncodingMode = "uu"
    text = writer.Encode(b"data", "uu")
    for reader.EncodingMode, expected in [("base64", ("644", "file.dat")), ("uu", ("600", "a.bin"))]:
        assert reader.Decode(text, "uu") == b"data" and (reader.UuMode, reader.UuFilename) == expected


def test_compression():
    crypt, data = ravar(), noise(400_000)
    packed = bytes(crypt.CompressBytes(data))
    header = bytes.fromhex("E1A794B3") + len(data).to_bytes(4, "little")
    assert packed[:8] == header and bz2.decompress(packed[8:]) == data
    assert crypt.InflateBytes(header + bz2.compress(data)) == crypt.InflateBytesENC(crypt.CompressBytesENC(data)) == data
    assert crypt.InflateString(crypt.CompressString("café")) == crypt.InflateStringENC(crypt.CompressStringENC("café")) == "café"
    assert succeeds(crypt, crypt.InflateBytes(b"short")) == b""
    fails(crypt, crypt.InflateBytes(packed[:-100]))
    fails(crypt, crypt.InflateString(packed[:-100]))
    for method in (crypt.InflateBytesENC, crypt.InflateStringENC):
        fails(crypt, method("!!!"), "does not conform to EncodingMode")
