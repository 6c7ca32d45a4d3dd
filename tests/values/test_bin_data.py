import base64
import binascii
import struct

import pytest
from support import bin_data, noise
from vantrel2 import BinData, StringBuilder


@pytest.mark.parametrize(
    "encoding, encode",
    [
        ("base64", base64.b64encode),
        ("no such encoding", base64.b64encode),
        ("hex", lambda raw: binascii.hexlify(raw).upper()),
        ("base32", base64.b32encode),
        ("base64url", lambda raw: base64.urlsafe_b64encode(raw).rstrip(b"=")),
    ],
)
def test_encodings_agree_with_python(encoding, encode):
    raw = noise(1000)
    assert bin_data(raw).GetEncoded(encoding) == encode(raw).decode()
    data = bin_data(b"old")
    assert data.LoadEncoded(encode(raw).decode(), encoding) and data.AppendEncoded(encode(b"more").decode(), encoding)
    assert data.GetBinary() == raw + b"more"


@pytest.mark.parametrize("encoding, expected", [("hexlower", "Old22"), ("json", '\\"'), ("declist", "34")])
def test_encoding_into_a_string_builder(encoding, expected):
    text = StringBuilder()
    assert text.Append("Old") and bin_data(b'"').GetEncodedSb(encoding, text) and text.GetAsString() == expected


def test_text_in_charsets():
    assert bin_data(b"A\0B").GetString("ansi") == "AB"
    data = BinData()
    assert data.AppendBom("utf-32") and data.NumBytes == 0
    assert data.AppendBom("utf-16") and data.AppendString("grüß", "utf-16") and not data.AppendString("x", "klingon")
    assert data.GetBinary() == "grüß".encode("utf-16")
    assert data.GetString("utf-16") == "grüß" and data.GetTextChunk(6, 4, "utf-16") == "üß"
    assert data.GetTextChunk(6, 5, "utf-16") == "" and not data.LastMethodSuccess
    assert data.FindString("ü", -5, "utf-16") == 6 and data.FindString("ü", 7, "utf-16") == -1


def test_integers_and_padded_fields():
    data = BinData()
    assert data.AppendInt2(0x1FFFE, False) and data.AppendInt4(-2, True) and data.AppendByte(300)
    assert data.AppendPadded("abc", "utf-8", True, 5) and not data.AppendPadded("abc", "utf-8", True, 2)
    assert data.GetBinary() == b"\xff\xfe" + struct.pack("<i", -2) + b"\xffabc  "
    assert (data.GetInt2(0, False), data.GetUInt2(0, True), data.GetInt4(2, True)) == (-2, 0xFEFF, -2)
    assert (data.GetUInt4(2, True), data.GetUInt4(9, True), data.GetInt2(-1, True)) == (2**32 - 2, 0, 0)


def test_chunks_are_cut_at_the_end():
    data = bin_data(b"0123456789")
    assert data.GetBinaryChunk(8, 100) == data.GetBinaryChunk(8, -1) == b"89"
    assert data.GetEncodedChunk(8, 100, "hex") == "3839" and data.GetEncodedChunk(0, 1, "no such encoding") == ""
    assert data.RemoveChunk(8, 5) and data.RemoveChunk(12, 1) and not data.RemoveChunk(-1, 1)
    data.RemoveByteVal(0x100 + ord("3"))
    assert data.GetBinary() == b"0124567"


def test_an_object_can_be_appended_to_itself():
    data, text = bin_data(b"ab"), StringBuilder()
    text.Append("ab")
    for _ in range(12):
        assert data.AppendBd(data) and text.AppendSb(text)
    assert data.GetBinary() == text.GetAsString().encode() == b"ab" * 4096


def test_files(tmp_path):
    data = bin_data(noise(100))
    assert data.WriteFile(str(tmp_path / "f")) and data.Clear() and data.LoadFile(str(tmp_path / "f"))
    assert data.GetBinary() == (tmp_path / "f").read_bytes() == noise(100)
    assert not data.LoadFile(str(tmp_path)) and data.NumBytes == 0


def test_the_size_is_true_past_two_gibibytes(tmp_path):
    size = 2**31 + 3
    with open(tmp_path / "sparse", "wb") as sparse:
        sparse.truncate(size)
    data = BinData()
    assert data.LoadFile(str(tmp_path / "sparse")) and data.NumBytes == size
