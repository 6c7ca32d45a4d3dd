"""The Asn type, judged by asn1crypto."""
import datetime
import ssl
from pathlib import Path

import pytest
from asn1crypto import core, parser, pem
from cryptography import x509
from lxml import etree
from peers.vectors import ROOT as VECTORS
from support import succeeds
from vantrel2 import Asn, BinData

CERTIFICATES = [der for _, _, der in pem.unarmor(Path(ssl.get_default_verify_paths().cafile).read_bytes(), multiple=True)]


def loaded(hex_text):
    asn = Asn()
    succeeds(asn, asn.LoadEncoded(hex_text.replace(" ", ""), "hex"))
    return asn


def assert_same_tree(asn, der):
    _, constructed, tag, _, content, _ = parser.parse(der, strict=True)
    assert (asn.Constructed, asn.TagValue) == (bool(constructed), tag)
    if not constructed:
        assert bytes(asn.GetBinaryDer()) == der
        return
    for index in range(asn.NumSubItems):
        size = parser.peek(content)
        assert_same_tree(asn.GetSubItem(index), content[:size])
        content = content[size:]
    assert not content


def test_certificates_are_read_and_written_back():
    for der in CERTIFICATES[:20]:
        asn = Asn()
        assert asn.LoadBinary(memoryview(der + b"rest")) and bytes(asn.GetBinaryDer()) == der
        assert_same_tree(asn, der)
        copy = Asn()
        assert copy.LoadAsnXml(asn.AsnToXml()) and copy.AsnToXml() == asn.AsnToXml()


@pytest.mark.parametrize("name", ["ValidNameChainingWhitespaceTest4EE", "ValidUTF8StringCaseInsensitiveMatchTest11EE"])
def test_spaces_at_the_ends_of_a_name_survive_the_xml_form(name):
    der = (VECTORS / "x509/PKITS_data/certs" / f"{name}.crt").read_bytes()
    copy = Asn()
    assert copy.LoadAsnXml(loaded(der.hex()).AsnToXml())
    assert bytes(copy.GetBinaryDer()) == der


@pytest.mark.parametrize("call, expected", [
    (("AppendNull",), core.Null()),
    (("AppendBool", 2), core.Boolean(True)),
    (("AppendInt", -129), core.Integer(-129)),
    (("AppendBigInt", "80" * 200, "hex"), core.Integer(int("80" * 200, 16))),
    (("AppendBits", "/wA=", "base64"), core.OctetBitString(b"\xff\0")),
    (("AppendBits", "", "hex"), core.OctetBitString(b"")),
    (("AppendOctets", "4142", "hex"), core.OctetString(b"AB")),
    (("AppendOid", " 2.25.18446744073709551617 "), core.ObjectIdentifier("2.25.18446744073709551617")),
    (("AppendString", " UTF8 ", "é😀"), core.UTF8String("é😀")),
    (("AppendString", "printable", "café"), core.PrintableString("caf")),
    (("AppendString", "numeric", "12-34 5"), core.NumericString("1234 5")),
    (("AppendString", "t61", "Maß"), core.TeletexString("Maß")),
    (("AppendString", "bmp", "é€"), core.BMPString("é€")),
    (("AppendString", "universal", "é😀"), core.UniversalString("é😀")),
    (("AppendTime", "utc", "240305130309Z"), core.UTCTime("240305130309Z")),
    (("AppendContextPrimitive", 200, "41", "hex"), core.OctetString(b"A", implicit=200)),
    (("AppendSet",), core.Set(contents=b"")),
])
def test_appending(call, expected):
    asn = Asn()
    succeeds(asn, getattr(asn, call[0])(*call[1:]))
    assert bytes(asn.GetBinaryDer()) == parser.emit(0, 1, 16, expected.dump())
    if call[0] in ("AppendString", "AppendOid"):
        assert asn.GetLastSubItem().ContentStr == expected.native


def test_the_current_time_and_refused_appends():
    asn = Asn()
    assert not (asn.AppendOid("1") or asn.AppendString("other", "x") or asn.AppendTime("Generalized", "now"))
    assert asn.AppendTime("utc", "now") and asn.NumSubItems == 1
    written = core.load(bytes(asn.GetSubItem(0).GetBinaryDer())).native
    assert abs(written - datetime.datetime.now(datetime.timezone.utc)) < datetime.timedelta(hours=1)
    assert not loaded("020105").AppendNull()


@pytest.mark.parametrize("dotted", ["0.40", "1.40.5", "3.1", "1.39", "2.40"])
def test_an_oid_is_written_only_when_it_reads_back_the_same(dotted):
    try:
        x509.ObjectIdentifier(dotted)
        valid = True
    except ValueError:
        valid = False
    asn = Asn()
    assert asn.AppendOid(dotted) == valid
    if valid:
        assert asn.GetLastSubItem().ContentStr == dotted


def test_handles_edit_one_tree_and_outlive_it(tmp_path):
    root = Asn()
    inner = root.AppendSetR()
    assert inner.AppendInt(7) and inner.AppendBits("00", "hex") and inner.AppendNull() and inner.DeleteSubItem(2)
    number, bits = inner.GetSubItem(0), inner.GetSubItem(1)
    number.IntValue = -2
    assert bits.SetEncodedContent("FF00", "hex") and bits.GetEncodedContent("hex") == "FF00"
    assert inner.AppendSequence2() and inner.AppendContextConstructed(2) and inner.GetSubItem(0).Tag == "integer"
    assert inner.GetSubItem(-1) is None

    data, path = BinData(), str(tmp_path / "tree.der")
    assert root.WriteBd(data) and root.LoadBd(data) and root.WriteBinaryDer(path) and root.LoadBinaryFile(path)
    assert root.GetEncodedDer("hex") == "300E310C0201FE030300FF003002A200"
    assert not root.LoadBinaryFile(path + "x") and root.NumSubItems == 0
    assert number.IntValue == -2


@pytest.mark.parametrize("ber, der", [
    ("30 80 020105 0000", "3003020105"),
    ("04 820003 414243", "048103414243"),
    ("9F8100 01 FF", "9F810001FF"),
])
def test_ber_forms(ber, der):
    assert loaded(ber).GetEncodedDer("hex") == der


@pytest.mark.parametrize("ber, message", [
    ("02", "invalid length passed to BER decoder"),
    ("0005", "tag is zero but length is not."),
    ("028500", "ASN.1 length cannot be more than 4 bytes"),
    ("3005020101", "premature end of BER encoding (F2)"),
    ("30030202" "0100", "premature end of BER encoding (F2)"),
    ("9F818181810000", "cannot parse BER tag > 4 octets"),
    pytest.param("3080" * 100_000, "nested too deeply", id="deep"),
])
def test_bad_input_is_explained(ber, message):
    asn = Asn()
    assert not asn.LoadEncoded(ber, "hex") and message in asn.LastErrorText


def test_cut_and_garbled_input():
    der, asn = CERTIFICATES[0], Asn()
    for at in range(min(len(der), 400)):
        assert not asn.LoadBinary(memoryview(der[:at]))
        for byte in (b"\0", b"\x80", b"\x24", b"\xff"):
            if asn.LoadBinary(memoryview(der[:at] + byte + der[at + 1 :])):
                asn.AsnToXml()


def test_deep_trees_fail_cleanly():
    root = Asn()
    assert not root.LoadAsnXml("<sequence>" * 5000 + "</sequence>" * 5000)
    cursor = root.AppendSequenceR()
    for _ in range(100_000):
        cursor.AppendSequence2()
    assert root.GetEncodedDer("hex") == "" and "nested too deeply" in root.LastErrorText


@pytest.mark.parametrize("ber, xml", [
    ("3008 02020080 0500 3100", "<sequence><int>0080</int><null /><set></set></sequence>"),
    ("010101", "<bool>0</bool>"),
    ("0302067F", '<bits n="2">40</bits>'),
    ("030100", '<bits n="0" />'),
    ("A003020102", '<contextSpecific tag="0" constructed="1"><int>02</int></contextSpecific>'),
    ("0A0100", '<universal tag="10" constructed="0">AA==\r\n</universal>'),
    ("2480 04024142 040143 0000", "<octets>QUJD</octets>"),
    ("0D028100", "<relativeOid>128</relativeOid>"),
    ("1401E9", "<t61>é</t61>"),
    ("1604 610062FF", "<ia5>a\ufffdb\ufffd</ia5>"),
    ("0C05 F09081A1 3C", "<utf8>\U00010061&lt;</utf8>"),
    ("1704 3C612F3E", "<utctime>&lt;a/&gt;</utctime>"),
])
def test_to_xml(ber, xml):
    assert loaded(ber).AsnToXml() == xml
    etree.fromstring(xml)


@pytest.mark.parametrize("xml, der", [
    ("<sequence><int>80</int><other /><bits>FF</bits><null /></sequence>", "3006020200800500"),
    ('<bits n="5">F8</bits>', "030203F8"),
    ("<set><utf8>a&lt;</utf8><bool>7</bool></set>", "31070C02613C0101FF"),
    ('<contextSpecific tag="1">Q Q==</contextSpecific>', "810141"),
    ("<application />", ""),
    ("<t61>é€</t61>", "1402E980"),
    ("<sequence>\n  <utf8> a </utf8>\n  <oid> 2.5.4.3 </oid>\n</sequence>", "300A0C032061200603550403"),
])
def test_from_xml(xml, der):
    asn = Asn()
    assert asn.LoadAsnXml(xml) == bool(der)
    assert asn.GetEncodedDer("hex") == der
