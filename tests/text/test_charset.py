import codecs

import pytest
from support import configured, succeeds
from vantrel2 import Charset


def converter(source="utf-8", target="utf-8", **settings):
    return configured(Charset(), FromCharset=source, ToCharset=target, **settings)


def test_names_and_numbers():
    charset = Charset()
    for name, number in {
        " 'UTF_8' ": 65001, "no-bom-utf8": 65001, "": 1252, "ansi": 1252, "oem": 0, "Shift-JIS": 932, "gb18030": 936,
        "euc-jp": 51932, "csiso2022jp": 50220, "utf-32": 12000, "l1": 28591, "zz": 0, "ebcdic": 37, "base64": 1,
        "hexadecimal": 3, "hex_lower": 25, "quoted-printable": 2, "modBase64": 10, "url_oauth": 14, "uu": 8,
    }.items():
        assert charset.CharsetToCodePage(name) == number, name
    for number, name in {1200: "unicode", 37: "ibm037", 38: "base64", 20932: "euc-jp", 709: "", 12345: ""}.items():
        assert (charset.CodePageToCharset(number), charset.LastMethodSuccess) == (name, name != "")

    configured(charset, ToCharset="UTF-16", AltToCharset="latin1")
    configured(charset, ToCharset="nonsense", AltToCharset="nonsense")
    assert (charset.FromCharset, charset.ToCharset, charset.AltToCharset) == ("utf-8", "UTF-16", "iso-8859-1")


@pytest.mark.parametrize("source, target, action, data, expected, complete", [
    ("utf-8", "us-ascii", 0, "aéb".encode(), b"ab", False),
    ("utf-8", "us-ascii", 1, "aéb".encode(), b"a<unknown>b", False),
    ("utf-8", "us-ascii", 2, "é😀".encode(), b"&#xC3A9;&#xF09F9880;", False),
    ("utf-16", "cp1252", 2, "一".encode("utf-16-le"), b"&#x004E;", False),
    ("utf-8", "us-ascii", 6, "aЖ".encode(), b"a\xc6", False),
    ("koi8-r", "cp1252", 7, b"a\xf6", b"a\xf6", False),
    ("cp1252", "utf-8", 1, b"a\x81b", b"a<unknown>b", True),
    ("cp1252", "utf-8", 7, b"\x81", b"\x81", True),
    ("cp1252", "utf-8", 8, b"\x81", b"\xc2\x81", True),
    ("shift_jis", "utf-8", 0, b"\x85Ab", b"Ab", True),
    ("shift_jis", "utf-8", 2, b"\x85Ab", b"&#x8541;b", True),
    ("cp1252", "utf-8", 0, b"0123\x00456789\xe9", "0123456789é".encode(), True),
    ("utf-16", "utf-8", 0, b"\x3d\xd8A\x00B", b"\xed\xa0\xbdA", False),
    ("windows-1252", "utf-16be", 0, b"A\x00B\x00", b"\x00A\x00B", True),
    ("Windows-1252", "utf-16be", 0, b"A\x00", b"\x00A\x00\x00", True),
    ("cp1252", "utf-16", 0, b"%PDF-1.7\xe9", b"%PDF-1.7\xe9", True),
    ("x-iscii-de", "utf-16be", 0, b"abc", b"", False),
    ("base64", "utf-8", 0, b"QUJD", b"", False),
])
def test_convert_data(source, target, action, data, expected, complete):
    charset = converter(source, target, ErrorAction=action, AltToCharset="cp1251")
    charset.SetErrorString("<unknown>", "us-ascii")
    assert (bytes(charset.ConvertData(memoryview(data))), charset.LastMethodSuccess) == (expected, complete)
    assert ("Non-convertable characters" in charset.LastErrorText) != complete


def test_last_input_and_output():
    charset = converter("cp1252", SaveLast=True)
    assert charset.ConvertToUnicode(memoryview(b"ab\xe9")) == "abé"
    assert (charset.LastInputAsHex, charset.LastInputAsQP) == ("6162 E9", "ab=E9")
    assert (charset.LastOutputAsHex, charset.LastOutputAsQP) == ("6100 6200 E900 ", "a=00b=00=E9=00")
    charset.SaveLast = False
    assert bytes(charset.ConvertFromUtf16(memoryview(b"\xe9\x00"))) == "é".encode()
    assert charset.LastInputAsHex + charset.LastOutputAsHex == ""


@pytest.mark.parametrize("name, data, error", [
    ("utf-8", "é😀".encode(), None), ("utf-8", b"\xc3(", "does not conform"),
    ("utf-8", b"\xc0\xaf", "does not conform"),
    ("shift_jis", b"\x82\xa0", None), ("shift_jis", b"\x82", "does not conform"),
    ("nonsense", b"a", "Invalid charset name"),
])
def test_verification(tmp_path, name, data, error):
    charset, path = Charset(), str(tmp_path / "data")
    assert charset.WriteFile(path, memoryview(data)) and charset.ReadFile(path) == data
    assert charset.VerifyData(name, memoryview(data)) == charset.VerifyFile(name, path) == (error is None)
    assert (error or "Success.") in charset.LastErrorText


def test_text_files(tmp_path):
    charset, path = Charset(), tmp_path / "text"
    succeeds(charset, charset.WriteStringToFile("Жé", str(path), "koi8-r"))
    assert path.read_bytes() == b"\xf6" and charset.ReadFileToString(str(path), "koi8-r-verify") == "Ж"
    for name in ("utf-8-verify", "iso-8859-6-verify"):
        assert (charset.ReadFileToString(str(path), name), charset.LastMethodSuccess) == ("", False)
    path.write_text("Жé", "utf-16")
    assert charset.ReadFileToString(str(path), "utf-8") == "Жé"


@pytest.mark.parametrize("target, expected", [
    ("utf-8", "é".encode("utf-8-sig")), ("utf-16", b"\xff\xfe\xe9\x00"), ("utf-32be", b"\0\0\xfe\xff\0\0\0\xe9"),
    ("latin1", b"\xe9"),
])
def test_converted_file_has_one_byte_order_mark(tmp_path, target, expected):
    charset, source, output = converter(target=target), tmp_path / "in", tmp_path / "out"
    source.write_text("é", "utf-8-sig")
    assert charset.ConvertFile(str(source), str(output)) and output.read_bytes() == expected
    source.write_text("é", "utf-8")
    assert charset.ConvertFileNoPreamble(str(source), str(output))
    assert output.read_bytes() == "é".encode({"utf-16": "utf-16-le"}.get(target, target))


def test_copied_file_keeps_its_own_byte_order(tmp_path):
    path, content = tmp_path / "text", "\ufeffé".encode("utf-16-be")
    path.write_bytes(content)
    assert converter("utf-16", "utf-16").ConvertFile(str(path), str(path)) and path.read_bytes() == content


def test_charset_without_converter_leaves_the_output_alone(tmp_path):
    charset, path = converter(target="x-iscii-de"), tmp_path / "precious"
    path.write_text("<p>text</p>")
    for convert in (charset.ConvertFile, charset.ConvertFileNoPreamble, charset.ConvertHtmlFile,
                    charset.HtmlEntityDecodeFile):
        assert not convert(str(path), str(path))
    assert not charset.WriteStringToFile("other", str(path), "x-iscii-de")
    assert path.read_text() == "<p>text</p>"


@pytest.mark.parametrize("source, target, line", [
    ("utf-8", "utf-16be", "日本😀\ufeff"), ("utf-16", "utf-8", "😀a\ufeff"), ("shift_jis", "utf-8", "日本語の表a"),
    ("iso-2022-jp", "utf-8", "日本語のテキスト" * 9 + "a"),
])
def test_large_file_is_converted_in_place_without_breaking_characters(tmp_path, source, target, line):
    text = line * (10_000_000 // (len(line.encode(source)) - len("".encode(source))) + 1)
    charset, path = converter(source, target), tmp_path / "large"
    path.write_bytes(text.encode(source))
    assert charset.ConvertFileNoPreamble(str(path), str(path)) and "Streaming file..." in charset.LastErrorText
    assert (path.read_bytes() == text.encode(target)) is True


@pytest.mark.parametrize("html, name", [
    (b"<META CHARSET=ISO_8859-2>", "iso-8859-2"),
    (b"<meta name='a>' ><meta http-equiv = Content-Type content='text/html; charset=KOI8-R; x'>", "koi8-r"),
    (b'<meta charset="utf-16"/><meta charset="windows-1252"/>', "windows-1252"),
    (b'<?xml version="1.0" encoding="Big5"?><meta name="x">', "big5"),
    (b'<?xml version="1.0" encoding="Big5"?><meta http-equiv="content-type" content="text/html">', ""),
    (b'<meta content="', ""),
])
def test_declared_html_charset(tmp_path, html, name):
    charset, path = Charset(), tmp_path / "page"
    path.write_bytes(html)
    assert charset.GetHtmlCharset(memoryview(html)) == charset.GetHtmlFileCharset(str(path)) == name
    assert charset.LastMethodSuccess == bool(name)


@pytest.mark.parametrize("target, codec", [("utf-8", "utf-8"), ("utf-16", "utf-16-le"), ("ibm037", "cp037")])
def test_convert_html_rewrites_the_declaration(tmp_path, target, codec):
    declaration = '<META http-equiv="Content-Type" content="text/html;charset={}">'
    page = "<html><head>{}</head><body>é</body></html>"
    expected = page.format(declaration.format(target)).encode(codec)
    charset, path = converter("cp850", target), tmp_path / "page"
    assert charset.ConvertHtml(memoryview("é".encode("cp850").join((b"<body>", b"</body>")))) == expected
    path.write_bytes(page.format(declaration.format("windows-1252")).encode("cp1252"))
    assert charset.ConvertHtmlFile(str(path), str(path)) and path.read_bytes() == expected
    assert "fromCharset: windows-1252" in charset.LastErrorText


@pytest.mark.parametrize("target", ["utf-8", "utf-16"])
def test_convert_html_leaves_no_stale_charset_declaration(target):
    # A declaration ahead of the head tag would otherwise be the first one a reader finds.
    page = '<meta charset="iso-8859-1"><html><head><meta charset=iso-8859-1><title>é</title></head>é</html>'
    charset = converter("iso-8859-1", target)
    converted = charset.ConvertHtml(memoryview(page.encode("latin-1")))
    text = bytes(converted).decode(target)
    assert "iso-8859-1" not in text and text.count("é") == 2
    assert charset.GetHtmlCharset(memoryview(converted)) == ("utf-8" if target == "utf-8" else "")


def test_entities_and_small_text_operations(tmp_path):
    charset, path = converter("koi8-r"), tmp_path / "page"
    assert charset.EntityEncodeDec("aé😀") == "a&#233;&#55357;&#56832;"
    assert charset.EntityEncodeHex("aé€") == "a&#xe9;&#x20ac;"
    assert charset.HtmlDecodeToStr("&lt;b&gt; &#233;&#x20AC;&#128512;&#55357;&#56832;") == "<b> é€😀😀"
    assert charset.HtmlEntityDecode(memoryview(b"\xe9&euro;&#1046;")) == "é€Ж".encode()
    path.write_bytes(b"\xf6&eacute;&#26085;")
    assert charset.HtmlEntityDecodeFile(str(path), str(path))
    assert path.read_bytes() == codecs.BOM_UTF8 + "Жé日".encode()
    assert (charset.LowerCase("ÉЖß"), charset.UpperCase("éжÿ")) == ("éжß", "ÉЖŸ")
    assert charset.UrlDecodeStr("a+%e9%80é%4") == "a é€é"
