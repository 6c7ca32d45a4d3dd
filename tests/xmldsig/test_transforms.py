"""Transforms given by the caller, and the XPath expressions that are recognised by their patterns."""
import base64
import hashlib
import re

import vantrel2
from lxml import etree

from support import succeeds
from xmlsec import DS, signer, verifies

UBL = ('<Invoice xmlns="urn:inv" xmlns:ext="urn:ext" xmlns:cac="urn:cac" xmlns:cbc="urn:cbc">'
       "<ext:UBLExtensions><ext:UBLExtension>x</ext:UBLExtension></ext:UBLExtensions>"
       "<cbc:ID>F1</cbc:ID><cac:AdditionalDocumentReference><cbc:ID>QR</cbc:ID><cbc:X>q</cbc:X>"
       "</cac:AdditionalDocumentReference><cac:AdditionalDocumentReference><cbc:ID>OTHER</cbc:ID>"
       "</cac:AdditionalDocumentReference><cac:Signature><cbc:ID>s</cbc:ID></cac:Signature><cbc:Note>n</cbc:Note>"
       "</Invoice>")
EXPRESSIONS = ["not(//ancestor-or-self::ext:UBLExtensions)", "not(//ancestor-or-self::cac:Signature)",
               "not(//ancestor-or-self::cac:AdditionalDocumentReference[cbc:ID='QR'])"]


def transforms_xml(expressions):
    xpath = "http://www.w3.org/TR/1999/REC-xpath-19991116"
    steps = "".join(f'<ds:Transform Algorithm="{xpath}"><ds:XPath>{expression}</ds:XPath></ds:Transform>'
                    for expression in expressions)
    xml = vantrel2.Xml()
    assert xml.LoadXml(f'<ds:Transforms xmlns:ds="{DS}">{steps}<ds:Transform Algorithm="http://www.w3.org/TR/2001/'
                       'REC-xml-c14n-20010315"/></ds:Transforms>')
    return xml


def test_the_ubl_expressions_cut_what_they_name():
    gen = signer("rsa", SigLocation="Invoice")
    succeeds(gen, gen.AddSameDocRef2("", "sha256", transforms_xml(EXPRESSIONS), ""))
    text = succeeds(gen, gen.CreateXmlDSig(UBL))
    # What an XPath processor would leave of the unsigned document.
    tree = etree.fromstring(UBL)
    for element in tree.xpath("//ext:UBLExtensions | //cac:Signature | //cac:AdditionalDocumentReference[cbc:ID='QR']",
                              namespaces={"ext": "urn:ext", "cac": "urn:cac", "cbc": "urn:cbc"}):
        element.getparent().remove(element)
    expected = base64.b64encode(hashlib.sha256(etree.tostring(tree, method="c14n")).digest()).decode()
    assert re.search(r"<ds:DigestValue>(.*?)</ds:DigestValue>", text).group(1) == expected
    assert verifies(text)[0]
    # What the expressions cut out may change; the rest may not.
    assert verifies(text.replace("<cbc:X>q</cbc:X>", "<cbc:X>changed</cbc:X>"))[0]
    assert not verifies(text.replace("<cbc:ID>OTHER</cbc:ID>", "<cbc:ID>CHANGED</cbc:ID>"))[0]


def test_an_expression_that_is_not_recognised_fails():
    gen = signer("rsa", SigLocation="Invoice")
    gen.AddSameDocRef2("", "sha256", transforms_xml(["count(//cbc:ID) > 1"]), "")
    text = gen.CreateXmlDSig(UBL)
    assert not gen.LastMethodSuccess and "unhandledXPath" in gen.LastErrorText
    signed = signer("rsa", SigLocation="Invoice")
    signed.AddSameDocRef2("", "sha256", transforms_xml(EXPRESSIONS[:1]), "")
    text = succeeds(signed, signed.CreateXmlDSig(UBL)).replace(EXPRESSIONS[0], "count(//cbc:ID) &gt; 1")
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(text)
    assert not dsig.VerifyReferenceDigest(0) and dsig.RefFailReason == 99


def test_signature_xpath_transforms_remove_every_signature(tmp_path):
    gen = signer("rsa", SigLocation="doc", Behaviors="TransformSignatureXPath")
    gen.AddSameDocRef("", "sha256", "C14N", "", "")
    document = "<doc><a>1</a></doc>"
    first = succeeds(gen, gen.CreateXmlDSig(document))
    assert "not(ancestor-or-self::ds:Signature)" in first
    second = signer("rsa", SigLocation="doc", Behaviors="TransformSignatureXPath")
    second.AddSameDocRef("", "sha256", "C14N", "", "")
    both = succeeds(second, second.CreateXmlDSig(first))
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(both)
    for selector in (0, 1):
        dsig.Selector = selector
        assert dsig.VerifySignature(True), dsig.LastErrorText
