"""Reading and writing XML text, bytes and packed content."""
import base64
import hashlib
import random
import zlib

import pytest
import vantrel2
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from lxml import etree
from support import configured, noise, succeeds
from xml_support import compact, load


@pytest.mark.parametrize("text, trim, written", [
    ("<a>  x  <b/> y </a>", True, "<a>x y<b/></a>"),
    ("<a>\n  <b> x </b>\n  <c>  </c>\n</a>", False, "<a><b> x </b><c>  </c></a>"),
    ("<a>x<!--c-->y</a>", False, "<a>x y</a>"),
    ("<a>&amp;&#169;</a>", True, "<a>&amp;&#169;</a>"),
    ("<a>&amp; <![CDATA[1<2]]> <![CDATA[3]]>&lt;</a>", False, "<a><![CDATA[& 1<23<]]></a>"),
    ("<a> a <![CDATA[b]]> c </a>", True, "<a><![CDATA[a b c]]></a>"),
    ("<a v='caf&#233;&#x20AC;&amp;lt;&#0;&#xD800;&x;'/>", True, '<a v="café€&amp;lt;&amp;#0;&amp;#xD800;&amp;x;"/>'),
    ("<a b='1' b=\"2\" 1x=v c d=/e/>", True, '<a b="1" b="2" A1x="v" c="" d="/e"/>'),
    ("junk<r><x></y></r><s/>", True, "<r><x/></r>"),
    ("<r><open>text", True, "<r><open>text</open></r>"),
    ("<!-- only -->", True, "<empty/>"),
    ("<?xml\nversion='1.0'?><r/>", True, "<r/>"),
    ("<?p q?><!DOCTYPE r [<!ELEMENT r ANY>]><?xml-stylesheet href='s'?><r/>", True,
     "<?xml-stylesheet href='s'?>\r\n<!DOCTYPE r [<!ELEMENT r ANY>]>\n<?p q?>\n<r/>"),
    ("<!DOCTYPE don't><r a='1'>it's > 3</r>", True, "<!DOCTYPE don't>\n<r a=\"1\">it's > 3</r>"),
])
def test_the_parser_keeps_what_it_can(text, trim, written):
    assert compact(load(text, trim)) == written


def test_brackets_inside_literals_of_the_prolog_end_nothing():
    sheet = '<?xml-stylesheet href="a>b.xsl" type="text/xsl"?>'
    doctype = '<!DOCTYPE r [<!ENTITY e "a>b"><!-- c > d --><?p don\'t > ?><!ATTLIST r a CDATA "x>y">]>'
    xml = load(sheet + doctype + "<r>x</r>")
    assert xml.DocType == doctype + "\n" and xml.RemoveStyleSheet("type", "text/xsl") == 1
    xml.AddStyleSheet(sheet)
    root = etree.fromstring(xml.GetXml().encode(), etree.XMLParser(attribute_defaults=True, no_network=True))
    assert (root.text, root.get("a"), root.getprevious().text) == ("x", "x>y", sheet[17:-2])


def test_layout():
    xml = load("<?xml standalone='yes' version='1.0'?><r>hello<a>x</a><b><c/></b></r>")
    assert xml.Standalone and xml.Encoding == "utf-8"
    assert xml.GetXml() == (
        '<?xml version="1.0" encoding="utf-8" standalone="yes"?>\r\n'
        "<r>hello\r\n    <a>x</a>\r\n    <b>\r\n        <c/>\r\n    </b>\r\n</r>\r\n")
    assert xml.FindChild("b").GetXml() == "\r\n<b>\r\n    <c/>\r\n</b>\r\n"

    xml.EmitCompact = True
    assert not xml.LoadXml("") and xml.Tag == "r"
    assert xml.LoadXml("<s><t/></s>") and xml.GetXml().endswith("?>\r\n<s><t/></s>")


def random_element(rng, depth=0):
    def text():
        return "".join(rng.choices(["a", " ", "<", "&", ">", '"', "'", "é", "語", "\U0001F600", "]]>", "\n", "\t"], k=6))

    element = etree.Element(rng.choice(["a", "b.c", "élément_with_a_long_name"]))
    for name in rng.sample(["x", "y", "z"], rng.randrange(4)):
        element.set(name, text())
    if depth < 4 and rng.random() < 0.6:
        element.extend(random_element(rng, depth + 1) for _ in range(rng.randrange(1, 5)))
    else:
        element.text = text()
    return element


def assert_same(xml, element):
    assert (xml.Tag, xml.Content, xml.NumChildren) == (element.tag, element.text or "", len(element))
    assert [(xml.GetAttributeName(i), xml.GetAttributeValue(i)) for i in range(xml.NumAttributes)] == element.items()
    xml.Cdata = True
    for index, child in enumerate(element):
        assert_same(xml.GetChild(index), child)


def test_documents_pass_between_us_and_lxml():
    for seed in range(30):
        element = random_element(random.Random(seed))
        xml = load(etree.tostring(element, encoding="unicode"), trim=False)
        escaped = compact(xml)
        assert_same(xml, element)
        for written in escaped, compact(xml):
            assert etree.tostring(etree.fromstring(written)) == etree.tostring(element)


@pytest.mark.parametrize("encoding, text, mark", [
    ("utf-8", "é語", b"\xef\xbb\xbf"), ("utf-16", "é語", b"\xff\xfe"), ("iso-8859-1", "é", b""), ("shift_jis", "語", b""),
])
def test_files_are_in_their_declared_encoding(tmp_path, monkeypatch, encoding, text, mark):
    monkeypatch.chdir(tmp_path)
    etree.ElementTree(etree.fromstring(f"<r>{text}</r>")).write("in.xml", encoding=encoding, xml_declaration=True)
    xml = configured(vantrel2.Xml(), EmitBom=True)
    assert xml.LoadXml("in.xml") and xml.Content == text

    succeeds(xml, xml.SaveXml("out.xml"))
    saved = (tmp_path / "out.xml").read_bytes()
    assert saved.startswith(mark + b"<") and etree.fromstring(saved).text == text

    data, again = vantrel2.BinData(), vantrel2.Xml()
    assert xml.GetXmlBd(data) and bytes(data.GetBinary()) == saved
    assert again.LoadBd(data, True) and again.Content == text
    assert not again.LoadXmlFile("absent.xml") and again.Content == text


@pytest.mark.parametrize("encoding", ["us-ascii", "windows-1251", "shift_jis"])
def test_characters_that_the_encoding_lacks_are_not_lost(tmp_path, encoding):
    text, path = '<r a="&#8364;é">語😀<c><![CDATA[<"é😀]]></c></r>', tmp_path / "out.xml"
    xml = configured(load(text), Encoding=encoding, EmitCompact=True)
    succeeds(xml, xml.SaveXml(str(path)))
    saved = path.read_bytes()
    assert etree.tostring(etree.fromstring(saved)) == etree.tostring(etree.fromstring(text))

    xml.Tag = "r한"
    assert not xml.SaveXml(str(path)) and path.read_bytes() == saved


def test_cut_garbled_and_deep_text_is_survived():
    text = ("<?xml version='1.0' a=b?><!DOCTYPE r [<!ENTITY e 'v'>]><?xml-stylesheet h?><?p?>"
            "<r a='&#233;' b=c><!--c--><![CDATA[x]]>&amp;<e/></r>")
    rng = random.Random(1)
    for end in range(1, len(text)):
        load(text[:end]).GetXml()
        load("".join(rng.choice("<>/?!'\"=& ") if rng.random() < 0.1 else c for c in text), trim=False).GetXml()

    levels = 200_000
    deep = load("<a>" * levels + "x")
    assert compact(deep) == "<a>" * levels + "x" + "</a>" * levels
    assert deep.ExtractChildByIndex(0).AccumulateTagContent("a", "") == "x"


def aes(password):
    return Cipher(algorithms.AES(hashlib.md5(password.encode()).digest()), modes.CBC(bytes(16)))


def decrypted(content, password):
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(aes(password).decryptor().update(base64.b64decode(content))) + unpadder.finalize()


def test_binary_content(tmp_path):
    data, xml = noise(500) * 4, vantrel2.Xml()
    succeeds(xml, xml.SetBinaryContent(memoryview(data), False, False, ""))
    assert xml.IsBase64 and xml.Content == base64.encodebytes(data).decode().replace("\n", "\r\n")

    (tmp_path / "in").write_bytes(data)
    succeeds(xml, xml.SetBinaryContentFromFile(str(tmp_path / "in"), True, True, "pässword"))
    assert zlib.decompress(decrypted(xml.Content, "pässword"), -15) == data
    succeeds(xml, xml.SaveBinaryContent(str(tmp_path / "out"), True, True, "pässword"))
    assert (tmp_path / "out").read_bytes() == data
    assert succeeds(xml, xml.GetBinaryContent(True, True, "wrong")) != data


def test_a_wrong_password_leaves_the_content():
    xml = configured(vantrel2.Xml(), Content="a<b & é")
    assert xml.EncryptContent("right") and decrypted(xml.Content, "right") == "a<b & é".encode()
    assert not xml.DecryptContent("wrong")
    assert xml.DecryptContent("right") and xml.Content == "a<b & é"
    assert not xml.DecryptContent("right") and "Base64 data is invalid" in xml.LastErrorText


def test_zipped_trees_and_content():
    text = '<r k="v">a&amp;b<c>1</c><d><e/></d></r>'
    xml = configured(load(text), EmitXmlDecl=False)
    assert xml.ZipTree() and (xml.NumChildren, xml.Cdata) == (0, True)
    assert zlib.decompress(base64.b64decode(xml.Content), -15).decode() == text
    assert xml.UnzipTree() and compact(xml) == text
    declared = load(text)
    assert declared.ZipTree()
    assert etree.fromstring(zlib.decompress(base64.b64decode(declared.Content), -15)).get("k") == "v"

    assert not xml.UnzipTree() and "Failed to decode base64 data" in xml.LastErrorText
    assert xml.ZipContent() and zlib.decompress(base64.b64decode(xml.Content), -15) == b"a&b"
    assert xml.UnzipContent() and xml.Content == "a&b"
    xml.Content = "/////w=="
    assert not xml.UnzipContent() and not xml.UnzipTree() and xml.Content == "/////w=="


def test_encoded_words_and_entities():
    xml = vantrel2.Xml()
    for encode, word in (xml.BEncodeContent, "=?iso-8859-1?B?Y2Fm6Q==?="), (xml.QEncodeContent, "=?iso-8859-1?Q?caf=E9?="):
        assert encode("iso-8859-1", memoryview(b"caf\xe9")) and xml.Content == word
        assert bytes(xml.DecodeContent()) == b"caf\xe9"
        assert not encode("utf-8", memoryview(b""))
    assert xml.DecodeEntities("&lt;&eacute;&#65;") == "<éA"
