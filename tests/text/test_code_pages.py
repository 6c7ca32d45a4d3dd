"""The code pages, judged by a converter other than the one that each table was generated from."""
import subprocess

import pytest
from support import configured, noise, run
from vantrel2 import Charset


def decode(charset, data, **settings):
    converter = configured(Charset(), FromCharset=charset, **settings)
    return bytes(converter.ConvertToUtf16(memoryview(data))).decode("utf-16-le")


def encode(charset, text):
    return bytes(configured(Charset(), ToCharset=charset).ConvertFromUnicode(text))


def name_of(code_page):
    return Charset().CodePageToCharset(code_page)


def decoded_one_by_one(command, codes, newline=b"\n"):
    """What a converter makes of each code; codes that are not one character to it are left out."""
    data = b"".join(code + newline * 2 for code in codes)
    texts = subprocess.run(command, input=data, capture_output=True).stdout.decode().split("\n\n")
    assert len(texts) == len(codes) + 1
    return {code: text for code, text in zip(codes, texts) if len(text) == 1}


def iconv_from(name):
    return ["iconv", "-c", "-f", name, "-t", "UTF-8"]


def uconv_from(name):
    return ["uconv", "--from-callback", "skip", "-f", name, "-t", "utf-8"]


# Code page: peer, and the bytes on which the vendors' tables disagree or which the library maps differently on purpose.
ASCII_PAGES = {
    **{n: (iconv_from(f"CP{n}"), b"") for n in (437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 865, 866,
                                                869, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258)},
    **{28590 + n: (iconv_from(f"ISO-8859-{n}"), b"\x80") for n in range(2, 10)},
    708: (iconv_from("ASMO-708"), b""), 720: (uconv_from("ibm-720"), b"\x1a\x1c\x7f"), 864: (iconv_from("CP864"), b"%"),
    10000: (uconv_from("macintosh"), b""), 10006: (uconv_from("x-mac-greek"), b"\x9c\xff"),
    10007: (uconv_from("x-mac-cyrillic"), b""), 10029: (uconv_from("x-mac-ce"), b""),
    10081: (uconv_from("x-mac-turkish"), b""), 20127: (iconv_from("ASCII"), b""), 20866: (iconv_from("KOI8-R"), b""),
    21866: (iconv_from("KOI8-U"), b""), 28591: (iconv_from("CP1252"), b""), 28603: (iconv_from("ISO-8859-13"), b""),
    28605: (iconv_from("ISO-8859-15"), b""), 38598: (iconv_from("ISO-8859-8"), b""),
}
EBCDIC_PAGES = {
    **{n: (uconv_from(f"ibm-{n}"), b"") for n in (37, 500, 1047, *range(1140, 1150))},
    **{20000 + n: (uconv_from(f"ibm-{n}"), b"") for n in (277, 280, 284, 297, 1025)},
    870: (iconv_from("IBM870"), b"\xb0"), 875: (iconv_from("IBM875"), b"\x74\xdd"),
    1026: (uconv_from("ibm-1026"), b"\x9a"), 20420: (uconv_from("ibm-420"), b"\x45"),
    20273: (uconv_from("ibm-273"), b"\xbc"), 20278: (iconv_from("IBM278"), b"\x71\xe0"),
    20285: (iconv_from("IBM285"), b"\xa1"), 20424: (uconv_from("ibm-424"), b"\xb3\xbc"),
    20871: (iconv_from("IBM871"), b"\x4a\xc0"),
}


@pytest.mark.parametrize("pages, newline", [(ASCII_PAGES, b"\n"), (EBCDIC_PAGES, b"\x25")], ids=["ascii", "ebcdic"])
def test_every_byte_of_the_single_byte_pages_both_ways(pages, newline):
    disagreements = {}
    for code_page, (peer, disputed) in pages.items():
        codes = [bytes([byte]) for byte in range(1, 256) if byte not in newline + disputed]
        expected = decoded_one_by_one(peer, codes, newline)
        assert len(expected) > 120
        name = name_of(code_page)
        wrong = bytes(code[0] for code, text in expected.items()
                      if (decode(name, code), encode(name, text)) != (text, code))
        if wrong:
            disagreements[code_page] = wrong
    assert disagreements == {}


@pytest.mark.parametrize("charset, peer, at_least", [
    ("shift_jis", "CP932", 9600), ("gbk", "GBK", 21700), ("korean", "CP949", 17000), ("big5", "CP950", 13700),
    ("euc-kr", "EUC-KR", 8200), ("johab", "JOHAB", 17000),
])
def test_every_character_of_the_double_byte_pages_both_ways(charset, peer, at_least):
    pairs = (bytes([lead, trail]) for lead in range(0x81, 0xFF) for trail in range(0x31, 0xFF))
    # Python only tells which pairs are worth asking about: iconv loses its place after some that are not characters.
    codes = [pair for pair in pairs if len(pair.decode(peer, "replace").replace("\ufffd", "??")) == 1]
    expected = {code: text for code, text in decoded_one_by_one(iconv_from(peer), codes).items() if text > "\x80"}
    assert len(expected) >= at_least
    text = "".join(expected.values())
    assert decode(charset, b"".join(expected)) == text
    assert run(*iconv_from(peer), stdin=encode(charset, text)).decode() == text


def test_every_character_of_euc_jp_both_ways():
    """The peer differs only where the Windows page follows its Shift_JIS table: the user-defined rows F5 to FE are
    read as the Shift_JIS codes they are, and those NEC symbols of row 13 that JIS has too are written in JIS's row."""
    codes = [bytes([lead, trail]) for lead in range(0xA1, 0xF5) for trail in range(0xA1, 0xFF)]
    codes += [bytes([0x8E, byte]) for byte in range(0xA1, 0xE0)]
    expected = decoded_one_by_one(iconv_from("EUCJP-MS"), codes)
    assert len(expected) > 7000
    assert decode("euc-jp", b"".join(expected)) == "".join(expected.values())
    written = {code: text for code, text in expected.items() if encode("euc-jp", text) != code}
    assert len(written) == 9 and all(encode("euc-jp", text)[0] == 0xA2 for code, text in written.items())
    assert {decode("euc-jp", bytes([lead, 0xA1])) for lead in (0xF5, 0xF9)} == {"\ue40c", "\u7e8a"}


@pytest.mark.parametrize("charset, codec, text", [
    ("euc-jp", "euc_jp", "日本語のテキスト ｶﾀｶﾅ 熙"),
    ("iso-2022-jp", "iso2022_jp", "Re: 日本語\r\nのテキスト"),
    ("iso-2022-kr", "iso2022_kr", "Re: 한국어 글\r\n끝."),
    ("utf-7", "utf-7", "A≢Α. 1+1 日本語😀 ~\\"),
    ("utf-16", "utf-16-le", "aé日😀"), ("utf-16be", "utf-16-be", "aé日😀"),
    ("utf-32", "utf-32-le", "aé日😀"), ("utf-32be", "utf-32-be", "aé日😀"),
])
def test_python_reads_what_is_written_and_the_reverse(charset, codec, text):
    assert encode(charset, text).decode(codec) == text
    assert decode(charset, text.encode(codec)) == text


@pytest.mark.parametrize("charset, text, data", [
    ("iso-8859-2", "€", b"\x80"), ("us-ascii", "\xa0", b" "), ("iso-8859-6", "٣۴", b"34"),
    ("windows-1258", "ẠẬ", b"A\xf2\xc2\xf2"), ("shift_jis", "¥纊", b"\\\xfa\x5c"),
    ("x-mac-japanese", "™あ", b"\xfe\x82\xa0"),
    ("iso-2022-jp", "ｶﾞﾊﾟｱﾞｳﾞ", "ガパア゛ヴ".encode("iso2022_jp")),
    ("iso-2022-jp", "ⅰ", b"\x1b$B|q\x1b(B"),
    ("iso-2022-kr", "a똠", b"\x1b$)Ca"), ("utf-7", "A≢Α.+", b"A+ImIDkQ-.+-"),
    ("gsm", "@$_€[Ãÿ`\tΔà", b"\x00\x02\x11\x1b\x65\x1b\x3cAy\x10\x7f"), ("ibm00924", "€", b"\x9f"),
])
def test_written_forms(charset, text, data):
    assert encode(charset, text) == data


@pytest.mark.parametrize("charset, data, text", [
    ("iso-8859-7", b"\x80\xe1", "α"), ("us-ascii", b"A\xe9", "A"), ("hz-gb-2312", b"~{\xd6\xd0", "~{中"),
    ("iso-2022-jp", b"\x1b$B|q|{\nA\x1b(I1\x1b(B\x0e2\x0fB\x1b$B$", "ⅰ￢\nAｱｲB"),
    ("iso-2022-kr", b"\x0eGQ\x0f.", "한."),
    ("x-mac-arabic", b"a\xb1\xb2\xb3\xc7", "a321ا"), ("gsm", b"\x00\x1b\x65\x1b\x41\x80\x1b", "@€"),
    ("utf-16", b"\xfe\xff\x00A", "A"), ("utf-16be", b"\xff\xfeA\x00", "A"), ("utf-32", b"\x00\x00\x20\x00", "\ufffd"),
    ("utf-8", b"\xef\xbb\xbf", ""),
    ("utf-8", b"\xc3(\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf8\x90\x80\x80!\xe2\x82", "(!"),
])
def test_read_forms(charset, data, text):
    assert decode(charset, data) == text


def test_random_bytes_under_every_error_action():
    charsets = ("utf-8", "utf-7", "utf-16", "utf-16be", "utf-32", "shift_jis", "johab", "iso-2022-jp", "iso-2022-kr",
                "gsm", "x-mac-arabic", "windows-1258", "ebcdic", "us-ascii")
    converter = configured(Charset(), AltToCharset="utf-8")
    converter.SetErrorBytes(memoryview(b"?" * 150))
    for seed, (source, target) in enumerate((source, target) for source in charsets for target in charsets):
        for action in (0, 1, 2, 6, 7, 8):
            configured(converter, FromCharset=source, ToCharset=target, ErrorAction=action)
            assert len(converter.ConvertData(memoryview(b"\x1b$B+" + noise(301 + seed, seed)))) < 200_000
