import codecs

import pytest
from lxml import etree
from html_tools import converted, html_shape, parsed, shape
from support import succeeds
from vantrel2 import BinData, HtmlToXml, StringBuilder


@pytest.mark.parametrize("html, expected", [
    ("hello", "text'hello'"),
    ("abc<b>x</b>", "text'x'"),
    ("<body><p>one<p>two</body>", "body[p[text'one'], p[text'two']]"),
    ("<p>one<p>two", "p[text'one', p[text'two']]"),
    ("<ul><li>a<li>b</ul>", "ul[li[text'a'], li[text'b']]"),
    ("<ul><li>a<ul><li>b</li></ul></li><li>c</ul>", "ul[li[text'a', ul[li[text'b']]], li[text'c']]"),
    ("<table><td>x</td></table>", "table[tr[td[text'x']]]"),
    ("<table><tr><td>a<td>b<tr><td>c</table>", "table[tr[td[text'a'], td[text'b']], tr[td[text'c']]]"),
    ("<dl><dt>t<dd>d<dt>u</dl>", "dl[dt[text't'], dd[text'd'], dt[text'u']]"),
    ("<select><option>a<option>b</select>", "select[option[text'a'], option[text'b']]"),
    ("<p>foo <b>bar</b> baz</p>", "p[text'foo bar baz']"),
    ("<div><span>x</div>y", "div[span[text'x'], text'y']"),
    ("<div>a</span>b</div>", "div[text'ab']"),
    ("<div>a</p> b</div>", "div[text'a b']"),
    ("<IMG SRC=a.gif>", "img(SRC=a.gif)"),
    ("<td nowrap>", "td(nowrap=)"),
    ("<a href='x.htm' title=\"a>b\">t</a>", "a(href=x.htm)(title=a>b)[text't']"),
    ("<a href=\"x\"\">t</a>", "a(href=x)[text't']"),
    ("<p class=a class=b id=1>x</p>", "p(class=b)(id=1)[text'x']"),
    ("<p 1x=a>x</p>", "p(A1x=a)[text'x']"),
    ("<9lives>x</9lives>", "A9lives[text'x']"),
    ("<header>h</header><track/><kbd>k</kbd>", "header[text'h'], track, kbd, text'k'"),
    ("<code>c</code><nav>n</nav>", "code[text'c'], nav[text'n']"),
    ("<br/><hr><img src=a><p>x", "hr, img(src=a), p[text'x']"),
    ("<!-- c -->", "comment'c'"),
    ("<!doctype html><html>x</html>", "doctype'html', html[text'x']"),
    ("<!-- a\nb -->", "comment'a\\nb'"),
    ("<p>a<!x>b</p>", "p[text'a', comment'x>', text'b']"),
    ("<script>if (a<b) x();</script>", "script[text'if (a<b) x();']"),
    ("<script>\n<!-- a<b --></script>", "script"),
    ("<style>p > a { }</style>", "style[text'p > a { }']"),
    ("<pre>  a\n  b</pre>", "pre[text'  a\\n  b']"),
    ("<p>x</p><p>y", "p[text'x'], p[text'y']"),
])
def test_tree(html, expected):
    assert html_shape(html) == expected


def test_script_content_that_begins_with_markup_goes_to_the_element():
    root, _ = converted("<script>\n<!-- a<b --></script>")
    assert root[0].text == "<!-- a<b -->"


@pytest.mark.parametrize("text, nbsp, expected", [
    ("&amp;lt;", 0, "&lt;"),
    ("&#65;&#x41;&#X41;", 0, "AA&#X41;"),
    ("&euro;&Aelig;&aElig;&emsp;|&hellip;&nbspx", 0, "€Ææ |&hellip;&nbspx"),
    ("&#65 x&#x42y&#67;z", 0, "A xByCz"),
    ("&#128512;&#xD83D;&#xDE00;", 0, "😀😀"),
    ("&#0;&#xD800;&#1114112;&#99999999999;", 0, "\ufffd" * 4),
    ("&#1;", 0, "\ufffd"),
    ("a&nbsp;b", 0, "a b"),
    ("a&nbsp;b", 1, "a\u00a0b"),
    ("a&nbsp;b", 2, "ab"),
    ("a&nbsp;b", 3, "a&nbsp;b"),
])
def test_references(text, nbsp, expected):
    root, _ = converted(f"<p>{text}</p>", Nbsp=nbsp)
    assert root[0][0].text == expected


def test_drop_settings():
    html = "<p>foo <b>bar</b> baz<!-- c --><x-y>z</x-y></p>"
    assert html_shape(html) == "p[text'foo bar baz', comment'c', x-y[text'z']]"

    converter = HtmlToXml()
    converter.UndropTextFormattingTags()
    converter.DropTagType("comment")
    converter.DropTagType(" P ")
    converter.DropTagType("html")
    converter.DropCustomTags = True
    converter.Html = html
    assert shape(parsed(converter.ToXml())) == "root[text'foo ', b[text'bar'], text' bazz']"

    converter.UndropTagType("p")
    converter.UndropTagType("comment")
    converter.DropTextFormattingTags()
    assert shape(parsed(converter.ToXml())) == "root[p[text'foo bar baz', comment'c', text'z']]"


def test_html_property_closes_bare_anchors_but_bytes_do_not():
    converter = HtmlToXml()
    converter.Html = "x<a>y<A>z"
    assert converter.Html == "x</a>y</a>z"
    converter.SetHtmlBytes(memoryview(b"x<a>y"))
    assert converter.Html == "x<a>y"


@pytest.mark.parametrize("data, expected, logged", [
    ("<p>é€</p>".encode("utf-16"), "<p>é€</p>", ""),
    ("<p>é€</p>".encode("utf-16-le"), "<p>é€</p>", ""),
    ("<p>é€</p>".encode("utf-8-sig"), "<p>é€</p>", ""),
    ("<meta charset=windows-1252><p>é€</p>".encode("cp1252"), "<meta charset=windows-1252><p>é€</p>", "windows-1252"),
    ("<p>é</p>".encode("latin-1"), "<p>é</p>", "assuming iso-8859-1"),
])
def test_html_from_bytes(tmp_path, data, expected, logged):
    converter = HtmlToXml()
    converter.SetHtmlBytes(memoryview(data))
    assert converter.Html == expected and logged in converter.LastErrorText

    bd = BinData()
    bd.AppendBinary(memoryview(data))
    path = tmp_path / "page.html"
    path.write_bytes(data)
    for load in (lambda: converter.SetHtmlBd(bd), lambda: converter.SetHtmlFromFile(str(path))):
        converter.Html = ""
        assert succeeds(converter, load()) and converter.Html == expected
    assert not converter.SetHtmlFromFile(str(tmp_path / "missing.html"))


def test_declared_encoding():
    converter = HtmlToXml()
    converter.Html = '<html><head><meta charset="UTF-8"></head><body>é</body></html>'
    assert converter.ToXml().startswith('<?xml version="1.0" encoding="utf-8"?>')
    converter.XmlCharset = "iso-8859-1"
    xml = converter.ToXml()
    assert xml.startswith('<?xml version="1.0" encoding="iso-8859-1"?>') and "é" in xml

    sb = StringBuilder()
    sb.Append("old")
    assert succeeds(converter, converter.ToXmlSb(sb)) and sb.GetAsString() == xml


@pytest.mark.parametrize("data, xml_charset, declared, codec, text", [
    ('<meta charset="windows-1252"><p>é€</p>'.encode("cp1252"), "", "windows-1252", "cp1252", "é€"),
    ("<p>é</p>".encode("latin-1"), "", "iso-8859-1", "latin-1", "é"),
    ("<p>é€</p>".encode("utf-16-le"), "", "utf-8", "utf-8-sig", "é€"),
    ("<p>é€</p>".encode("utf-8"), "utf-8", "utf-8", "utf-8-sig", "é€"),
])
def test_convert_file(tmp_path, data, xml_charset, declared, codec, text):
    source, target = tmp_path / "in.html", tmp_path / "out.xml"
    source.write_bytes(data)
    converter = HtmlToXml()
    converter.XmlCharset = xml_charset
    assert succeeds(converter, converter.ConvertFile(str(source), str(target)))
    written = target.read_bytes()
    assert codecs.decode(written, codec).startswith(f'<?xml version="1.0" encoding="{declared}"?>')
    assert "".join(etree.fromstring(written).itertext()).strip() == text
    if data.startswith(b"<\0"):
        assert converter.XmlCharset == "utf-8"
    assert not converter.ConvertFile(str(tmp_path / "missing"), str(target))


def test_file_utilities(tmp_path):
    converter = HtmlToXml()
    path = tmp_path / "f.txt"
    assert succeeds(converter, converter.WriteStringToFile("é€", str(path), "windows-1252"))
    assert path.read_bytes() == "é€".encode("cp1252")
    assert converter.ReadFileToString(str(path), "windows-1252") == "é€"
    assert converter.ReadFile(str(path)) == "é€".encode("cp1252")
    assert converter.WriteFile(str(path), memoryview(b"\x00\x01")) and path.read_bytes() == b"\x00\x01"
    assert converter.ReadFile(str(tmp_path / "none")) == b"" and "Failed to read file" in converter.LastErrorText
