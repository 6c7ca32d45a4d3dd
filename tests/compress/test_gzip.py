"""The Gzip type against the gzip program and Python's gzip module."""
import base64
import gzip
import os
import struct
import zlib
from email.utils import parsedate_to_datetime

import pytest
import vantrel2
from compress_samples import SAMPLES, TEXT, failure_log
from support import configured, run, succeeds

TIME = 1_234_567_890
MEMBER = gzip.compress(TEXT, mtime=0)
KOI8_XML = '<?xml encoding="koi8-r"?>я'


def member(data=TEXT, name=None, comment=None, extra=None, header_crc=False, time=0):
    flags = header_crc << 1 | (extra is not None) << 2 | (name is not None) << 3 | (comment is not None) << 4
    header = struct.pack("<2sBBIBB", b"\x1f\x8b", 8, flags, time, 0, 11)
    header += b"" if extra is None else struct.pack("<H", len(extra)) + extra
    header += b"".join(text + b"\0" for text in (name, comment) if text is not None)
    header += struct.pack("<H", zlib.crc32(header) & 0xFFFF) if header_crc else b""
    return header + gzip.compress(data)[10:]


@pytest.fixture
def ours():
    return vantrel2.Gzip()


def test_header_is_written_from_the_properties(ours):
    assert ours.CompressMemory(memoryview(b"")).hex() == "1f8b080000000000000b0300" + "00" * 8
    configured(ours, Filename="é.txt", Comment="€5", ExtraData=memoryview(b"ab"))
    ours.LastModStr = "Fri, 13 Feb 2009 23:31:30 GMT"
    packed = bytes(ours.CompressMemory(memoryview(TEXT)))
    assert packed.startswith(member(b"", b"\xe9.txt", b"\x805", b"ab", time=TIME)[:-10])
    assert run("gzip", "-d", stdin=packed) == TEXT

    other = vantrel2.Gzip()
    assert other.SetDt(ours.GetDt()) and other.CompressMemory(memoryview(b""))[4:8] == packed[4:8]
    ours.ExtraData = memoryview(bytes(65536))
    assert "65535" in failure_log(ours, ours.CompressMemory(memoryview(TEXT)))
    assert [configured(ours, CompressionLevel=level).CompressionLevel for level in (-1, 10, 3)] == [0, 9, 3]


def test_properties_show_the_last_header_read(ours):
    first = member(name=b"first", comment=b"\xe9", extra=b"x" * 65535, header_crc=True, time=TIME)
    assert ours.ExamineMemory(memoryview(first[:-100]))
    assert (ours.Filename, ours.Comment, len(ours.ExtraData)) == ("first", "é", 65535)
    assert parsedate_to_datetime(ours.LastModStr).timestamp() == TIME
    assert ours.UncompressMemory(memoryview(first + member(b"!", name=b"second", extra=b""))) == TEXT + b"!"
    assert (ours.Filename, ours.Comment, len(ours.ExtraData)) == ("second", "", 0)
    assert not ours.ExamineMemory(memoryview(TEXT)) and ours.LastMethodSuccess


@pytest.mark.parametrize(
    "packed",
    [
        b"junk\x1f" + MEMBER,
        MEMBER + bytes(512),
        MEMBER + b"junk \x1f\x8b\x07 with a false signature",
        MEMBER + b"junk \x1f\x9d\x90 with another",
        MEMBER[:-8],
        member(TEXT[:9]) + b"between" + member(TEXT[9:]),
    ],
    ids=["leading", "padding", "false member", "false .Z", "no trailer", "between"],
)
def test_tolerated_oddities(ours, packed):
    assert succeeds(ours, ours.UncompressMemory(memoryview(packed))) == TEXT


@pytest.mark.parametrize(
    "packed, message",
    [
        (b"", "Failed to get 1st gzip signature bytes"),
        (b"PK" + MEMBER, "This is a zip archive, not a GZIP."),
        (MEMBER[:9], "Failed to get gzip signature"),
        (b"\x1f\x8b\x09" + MEMBER[3:], "Invalid GZip compression method"),
        (member(extra=b"abc")[:13], "Failed to get extra data"),
        (member(name=b"abc")[:13], "Failed to get filename"),
        (MEMBER[:-20], "Failed to inflate"),
        (MEMBER[:-3], "Failed to get CRC32 and ISIZE"),
        (MEMBER[:-8] + bytes(4) + MEMBER[-4:], "CRC32 of the gzip member"),
        (MEMBER[:-4] + bytes(4), "ISIZE of the gzip member"),
        (MEMBER + MEMBER[:-20], "Failed to inflate"),
    ],
    ids=lambda value: value if isinstance(value, str) else "",
)
def test_damaged_data_fails_and_leaves_bin_data_alone(ours, packed, message):
    data = vantrel2.BinData()
    data.AppendBinary(memoryview(packed))
    assert message in failure_log(ours, ours.UncompressBd(data))
    assert data.GetBinary() == packed


def test_files_carry_their_name_and_time(ours, tmp_path):
    source, folder = tmp_path / "a.tar", tmp_path / "out"
    source.write_bytes(SAMPLES["text"])
    os.utime(source, (TIME, TIME))
    folder.mkdir()
    succeeds(ours, ours.CompressFile(str(source), str(folder)))
    assert run("gzip", "-dc", folder / "a.tar.gz") == SAMPLES["text"]
    assert ours.ExamineFile(str(folder / "a.tar.gz")) and ours.Filename == str(source)

    succeeds(ours, ours.UncompressFile(str(folder / "a.tar.gz"), str(folder)))
    assert ((folder / "a.tar").read_bytes(), (folder / "a.tar").stat().st_mtime) == (SAMPLES["text"], TIME)
    ours.UseCurrentDate = True
    succeeds(ours, ours.UncompressMemToFile(ours.CompressFileToMem(str(source)), str(folder / "now")))
    assert (folder / "now").stat().st_mtime > TIME

    succeeds(ours, ours.CompressFile2(str(source), "inner", str(folder / "plain")))
    assert "same file" in failure_log(ours, ours.UncompressFile(str(folder / "plain"), str(folder)))
    assert (ours.UncompressFileToMem(str(folder / "plain")), ours.Filename) == (SAMPLES["text"], "inner")


@pytest.mark.parametrize(
    "stored, source, written",
    [
        (b"../../up.txt", "x.gz", "up.txt"),
        (b"C:\\dir\\win.txt", "x.gz", "win.txt"),
        (b"a/..", "x.GZ", "x"),
        (None, "x.gz", "x"),
        (None, "x.Gz", "ungzip.dat"),
        (b"..", "x.dat", "ungzip.dat"),
    ],
)
def test_an_unnamed_output_stays_in_the_current_directory(ours, tmp_path, monkeypatch, stored, source, written):
    folder = tmp_path / "a" / "b"
    folder.mkdir(parents=True)
    monkeypatch.chdir(folder)
    (folder / source).write_bytes(member(name=stored))
    succeeds(ours, ours.UncompressFile(source, ""))
    assert {path for path in tmp_path.rglob("*") if path.is_file()} == {folder / source, folder / written}
    assert (folder / written).read_bytes() == TEXT
    assert written != "ungzip.dat" or ours.Filename == written


def test_unix_compress_data_is_read_but_never_unpacked_by_examining(ours, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    before, packed = os.listdir(), run("compress", stdin=TEXT)
    assert ours.ExamineMemory(memoryview(packed)) and os.listdir() == before
    assert ours.UncompressMemory(memoryview(packed)) == TEXT


def test_text_forms(ours, tmp_path):
    path, latin = str(tmp_path / "text.gz"), "café".encode("latin-1")
    assert gzip.decompress(ours.CompressString("café", "bom:utf-8")) == "café".encode("utf-8-sig")
    assert gzip.decompress(bytes.fromhex(ours.CompressStringENC("café", "iso-8859-1", "hex"))) == latin
    assert zlib.decompress(base64.b64decode(ours.DeflateStringENC("café", "iso-8859-1", "unknown")), -15) == latin
    assert ours.CompressStringToFile("café", "utf-16", path) and ours.UncompressFileToString(path, "utf-16") == "café"
    assert ours.UncompressString(memoryview(gzip.compress(latin)), "iso-8859-1") == "café"
    assert ours.UncompressString(memoryview(gzip.compress(b"text\0rest")), "utf-8") == "text"
    assert ours.UncompressStringENC(gzip.compress("café".encode()).hex(), "UTF-8", "hex") == "café"
    assert ours.InflateStringENC(zlib.compress(latin)[2:-4].hex(), "iso-8859-1", "hex") == "café"
    assert "Invalid compressed data (A)" in failure_log(ours, ours.InflateStringENC("ff", "utf-8", "hex"))
    assert ours.Decode(ours.Encode(memoryview(latin), "base32"), "base32") == latin


def asc_gzip(*blocks):
    packed = [zlib.compress(block) for block in blocks]
    return b"".join(struct.pack(">HH", len(data), len(block)) + data for data, block in zip(packed, blocks))


@pytest.mark.parametrize(
    "first_line, payload, xml",
    [
        ("base64-gzip\r\n", gzip.compress(KOI8_XML.encode("koi8-r")), KOI8_XML),
        ("", gzip.compress(KOI8_XML.encode("utf-8-sig")), KOI8_XML),
        ("ASC-gzip\n", asc_gzip(b'<?xml encoding="gzip"?>', b"\x80"), '<?xml encoding="gzip"?>€'),
        ("asc-gzip\n", asc_gzip(b"<a/>")[:-1], ""),
        ("asc-gzip\n", b"\0\1\0\0x", ""),
    ],
    ids=["declared", "marked", "blocks", "cut block", "tiny block"],
)
def test_xfdl(ours, first_line, payload, xml):
    assert ours.XfdlToXml(first_line + base64.b64encode(payload).decode()) == xml
    assert ours.LastMethodSuccess == bool(xml)
