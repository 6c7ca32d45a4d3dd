"""What the signer writes: where the Signature goes, its layout, KeyInfo, and the switches of Behaviors."""
import base64
import hashlib
import re

import pytest
import vantrel2
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding
from lxml import etree

from peers.keys import sample_key
from support import bin_data, configured, fails, succeeds
from xmlsec import DS, XmlSec, person, signer, verifies

DOC = '<?xml version="1.0"?>\n<doc xmlns:ds="http://www.w3.org/2000/09/xmldsig#">\n  <a Id="a1">one</a>\n  <b/>\n</doc>\n'
NS = {"ds": DS, "dsig11": "http://www.w3.org/2009/xmldsig11#"}


@pytest.fixture
def xmlsec(tmp_path):
    return XmlSec(tmp_path)


def sign(gen, document=DOC):
    text = gen.CreateXmlDSig(document)
    assert gen.LastMethodSuccess, gen.LastErrorText
    return text


def whole(kind="rsa", **properties):
    gen = signer(kind, **{"SigLocation": "doc", **properties})
    succeeds(gen, gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", ""))
    return gen


def test_the_default_signature(xmlsec):
    text = sign(whole())
    signature = re.search(r"<ds:Signature .*</ds:Signature>", text).group(0)
    assert re.match(r'<ds:Signature xmlns:ds="[^"]+" Id="signature-\d{4}-\d{4}-\d{4}-\d{4}"><ds:SignedInfo>', signature)
    assert ('<ds:Reference URI=""><ds:Transforms><ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-'
            'signature"></ds:Transform><ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"></ds:Transform>'
            '</ds:Transforms><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>') in signature
    assert "<ds:KeyInfo><ds:KeyValue><ds:RSAKeyValue><ds:Modulus>" in signature
    # The last child of the located element, on the line of its end tag.
    assert text.endswith("<b/>\n" + signature + "</doc>\n")
    assert xmlsec.verify(text, "rsa")[0]


@pytest.mark.parametrize("location, mode, expected", [
    ("doc|b", 0, "<b><ds:Signature"),
    ("doc|b", 1, "<b/><ds:Signature"),
    ("doc|a", 2, '\n  <ds:Signature'),
    ("doc", 2, '<?xml version="1.0"?>\n<ds:Signature'),
])
def test_where_the_signature_goes(xmlsec, location, mode, expected):
    gen = whole(SigLocation=location, SigLocationMod=mode)
    text = sign(gen)
    assert expected in text
    if location == "doc|b" and mode == 0:
        assert "</ds:Signature></b>" in text
    if location != "doc":
        assert xmlsec.verify(text, "rsa")[0]


def test_the_location_must_be_found():
    for location in ("", "doc|nothing"):
        gen = whole(SigLocation=location)
        fails(gen, gen.CreateXmlDSig(DOC), "The location of where to insert the Signature was not found.")
    gen = vantrel2.XmlDSigGen()
    for value in (3, -1, 5):
        gen.SigLocationMod = value
        assert gen.SigLocationMod == 0


@pytest.mark.parametrize("document, line_break", [(DOC, "\n"), (DOC.replace("\n", "\r\n"), "\r\n"), ("<doc><a/></doc>", "\r\n")])
def test_an_indented_signature_takes_the_document_s_line_ends(xmlsec, document, line_break):
    text = sign(whole(Behaviors="IndentedSignature"), document)
    signature = text[text.index("<ds:Signature"):text.index("</ds:Signature>")]
    assert f"{line_break}  <ds:SignedInfo>{line_break}    <ds:CanonicalizationMethod" in signature
    assert f"{line_break}        <ds:Transform " in signature
    assert ("\n" in signature.replace("\r\n", "")) == (line_break == "\n")
    assert xmlsec.verify(text, "rsa")[0]


def test_compact_output_and_namespace_choices(xmlsec):
    text = sign(whole(Behaviors="CompactSignedXml"))
    assert text.startswith('<?xml version="1.0"') and "\n  <a" not in text
    assert xmlsec.verify(text, "rsa")[0]
    text = sign(whole(SigNamespacePrefix=""))
    assert f'<Signature xmlns="{DS}" Id=' in text and "<SignedInfo>" in text
    assert xmlsec.verify(text, "rsa")[0]
    gen = whole(Behaviors="OmitAlreadyDefinedSigNamespace")
    text = sign(gen)
    assert "<ds:Signature Id=" in text and xmlsec.verify(text, "rsa")[0]
    gen = whole()
    gen.AddSignatureNamespace("xmlns:sig", DS)
    assert gen.SigNamespacePrefix == "sig"
    gen.AddSignatureNamespace("sig", "urn:other")
    gen.AddSignatureNamespace("x", "urn:x")
    assert '<sig:Signature xmlns:sig="urn:other" xmlns:x="urn:x" Id=' in sign(gen)


def test_a_signer_that_signs_again_starts_afresh(xmlsec):
    gen = signer("rsa", SigLocation="doc")
    gen.AddSameDocRef("a1", "sha256", "C14N", "", "")
    first = sign(gen)
    second = sign(gen, DOC.replace("one", "two").replace("<a Id", "<z/><a Id"))
    assert first.count("<ds:Transforms>") == second.count("<ds:Transforms>") == 1
    for text in (first, second):
        ok, log = xmlsec.verify(text, "rsa", ("a",))
        assert ok, log


def test_uris_ids_and_names_are_escaped(xmlsec):
    gen = signer("p256", KeyInfoType="KeyName", KeyInfoKeyName="Tom & Jerry", SigValueId="v&1")
    data = bin_data(b"outside")
    gen.AddExternalBinaryRef("data.bin?a=1&b=2", data, "sha256", "urn:t&t")
    gen.SetRefIdAttr("data.bin?a=1&b=2", "r&1")
    text = sign(gen, "")
    tree = etree.fromstring(text.encode())
    reference = tree.find(".//ds:Reference", NS)
    assert (reference.get("URI"), reference.get("Type"), reference.get("Id")) == ("data.bin?a=1&b=2", "urn:t&t", "r&1")
    assert tree.find(".//ds:KeyName", NS).text == "Tom & Jerry"
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(text)
    dsig.SetRefDataBd(0, data)
    from peers.keys import our_public_key
    dsig.SetPublicKey(our_public_key(sample_key("p256")))
    assert dsig.VerifySignature(True), dsig.LastErrorText


def test_an_ec_key_value_keeps_its_own_namespace(xmlsec):
    text = sign(whole("p256"))
    tree = etree.fromstring(text.encode())
    assert tree.find(".//ds:KeyValue/dsig11:ECKeyValue/dsig11:NamedCurve", NS) is not None
    assert verifies(text)[0]
    assert xmlsec.verify(text, "p256")[0]


@pytest.mark.parametrize("bits", [1024, 2048])
def test_dsa_values_are_as_long_as_q(xmlsec, bits):
    from cryptography.hazmat.primitives.asymmetric import dsa
    from peers.keys import our_private_key
    key = dsa.generate_private_key(bits)
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", SignedInfoDigestMethod="sha1" if bits == 1024 else "sha256")
    gen.SetPrivateKey(our_private_key(key))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    q_bytes = (key.parameters().parameter_numbers().q.bit_length() + 7) // 8
    for _ in range(8):
        text = sign(gen)
        value = base64.b64decode(re.search(r"<ds:SignatureValue>(.*?)</ds:SignatureValue>", text).group(1))
        assert len(value) == 2 * q_bytes
    assert verifies(text)[0]
    ok, log = xmlsec.verify(text, key)
    assert ok, log


def test_pss_signatures_meet_an_independent_check():
    text = sign(whole(SigningAlg="RSASSA-PSS", SignedInfoDigestMethod="sha384"))
    assert "http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1" in text
    tree = etree.fromstring(text.encode())
    signed_info = etree.tostring(tree.find(".//ds:SignedInfo", NS), method="c14n", exclusive=True)
    value = base64.b64decode(tree.find(".//ds:SignatureValue", NS).text)
    sample_key("rsa").public_key().verify(value, signed_info, padding.PSS(padding.MGF1(hashes.SHA384()), padding.PSS.AUTO),
                                          hashes.SHA384())
    assert verifies(text)[0]


@pytest.mark.parametrize("kind, properties, uri", [
    ("rsa", {"SigningAlg": "RSASSA-PSS", "SignedInfoDigestMethod": "sha3-256"},
     "http://www.w3.org/2007/05/xmldsig-more#sha3-256-rsa-MGF1"),
    ("rsa", {"SigningAlg": "RSASSA-PSS", "SignedInfoDigestMethod": "SHA3-512"},
     "http://www.w3.org/2007/05/xmldsig-more#sha3-512-rsa-MGF1"),
    ("p256", {"SignedInfoDigestMethod": "sha3-224"}, "http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-224"),
    ("p384", {"SignedInfoDigestMethod": "sha3-384"}, "http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-384"),
    # PKCS#1 v1.5 has no SHA-3 identifier: the hash falls back as any unknown name does.
    ("rsa", {"SignedInfoDigestMethod": "sha3-256"}, "http://www.w3.org/2000/09/xmldsig#rsa-sha1"),
])
def test_sha3_signatures_meet_an_independent_check(kind, properties, uri):
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature
    text = sign(whole(kind, **properties))
    assert f'Algorithm="{uri}"' in text
    tree = etree.fromstring(text.encode())
    signed_info = etree.tostring(tree.find(".//ds:SignedInfo", NS), method="c14n", exclusive=True)
    value = base64.b64decode(tree.find(".//ds:SignatureValue", NS).text)
    public = sample_key(kind).public_key()
    name = uri.rsplit("#", 1)[1]
    if name.startswith("ecdsa-"):
        hash_ = getattr(hashes, name[6:].upper().replace("-", "_"))()
        half = len(value) // 2
        der = encode_dss_signature(int.from_bytes(value[:half], "big"), int.from_bytes(value[half:], "big"))
        public.verify(der, signed_info, ec.ECDSA(hash_))
    elif name.endswith("-MGF1"):
        hash_ = getattr(hashes, name[:-9].upper().replace("-", "_"))()
        public.verify(value, signed_info, padding.PSS(padding.MGF1(hash_), padding.PSS.AUTO), hash_)
    else:
        public.verify(value, signed_info, padding.PKCS1v15(), hashes.SHA1())
    assert verifies(text)[0]


@pytest.mark.parametrize("bits", [224, 256, 384, 512])
def test_sha3_reference_digests(bits):
    gen = signer("rsa", SigLocation="doc", SigningAlg="RSASSA-PSS", SignedInfoDigestMethod=f"sha3-{bits}")
    succeeds(gen, gen.AddSameDocRef("", f"sha3-{bits}", "EXCL_C14N", "", ""))
    text = sign(gen)
    assert f'DigestMethod Algorithm="http://www.w3.org/2007/05/xmldsig-more#sha3-{bits}"' in text
    tree = etree.fromstring(text.encode())
    signature = tree.find("ds:Signature", NS)
    stored = signature.find(".//ds:DigestValue", NS).text
    # The enveloped transform takes out the element and keeps the text after it.
    before = signature.getprevious()
    before.tail = (before.tail or "") + (signature.tail or "")
    tree.remove(signature)
    assert stored == base64.b64encode(hashlib.new(f"sha3_{bits}", etree.tostring(tree, method="c14n", exclusive=True)).digest()).decode()
    assert verifies(text)[0]


def test_construct_signed_info_is_what_gets_signed():
    gen = whole()
    builder = vantrel2.StringBuilder()
    builder.SetString(DOC)
    canonical = succeeds(gen, gen.ConstructSignedInfo(builder))
    assert builder.GetAsString() == DOC
    text = sign(gen)
    tree = etree.fromstring(text.encode())
    assert etree.tostring(tree.find(".//ds:SignedInfo", NS), method="c14n", exclusive=True).decode() == canonical
    assert gen.SigId in canonical or gen.SigId in text
    assert succeeds(gen, gen.CreateXmlDSigSb(builder)) and builder.GetAsString().count(gen.SigId) == 1


def test_signing_needs_a_key():
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="None")
    gen.AddSameDocRef("", "sha256", "", "", "")
    fails(gen, gen.CreateXmlDSig(DOC), "No signature was created because no certificate, private key, or HMAC key was provided.")
    builder = vantrel2.StringBuilder()
    builder.SetString(DOC)
    assert not gen.CreateXmlDSigSb(builder) and builder.GetAsString() == DOC
    fails(gen, gen.SetX509Cert(person("rsa").load(key=False), True), "Certificate does not have a private key.")


@pytest.mark.parametrize("x509_type, present, absent", [
    ("Certificate", ["X509Certificate"], ["X509SubjectName", "X509SKI"]),
    ("CertChain,IssuerSerial,SubjectName", ["X509Certificate", "X509SubjectName", "X509IssuerSerial"], []),
    ("Certificate,ski", ["X509Certificate"], ["X509SKI"]),
    ("SKI", ["X509SKI"], ["X509Certificate"]),
])
def test_x509_data(xmlsec, x509_type, present, absent):
    signer_identity = person("rsa")
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="X509Data", X509Type=x509_type)
    succeeds(gen, gen.SetX509Cert(signer_identity.load(), True))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    text = sign(gen)
    for name in present:
        assert f"<ds:{name}>" in text
    for name in absent:
        assert f"<ds:{name}>" not in text
    if "CertChain" in x509_type:
        assert text.count("<ds:X509Certificate>") == 3
        assert text.index("X509SubjectName") < text.index("X509IssuerSerial")
        tree = etree.fromstring(text.encode())
        assert tree.find(".//ds:X509SerialNumber", NS).text == str(signer_identity.cert.serial_number)
    if "Certificate" in x509_type:
        ok, log = verifies(text)
        assert ok, log


def test_certificate_names_are_text():
    from peers import pki
    identity = pki.root("Signature Root").issue("R&amp;D <lab>", key="rsa")
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="X509Data", X509Type="SubjectName,IssuerSerial")
    succeeds(gen, gen.SetX509Cert(identity.load(), True))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    tree = etree.fromstring(sign(gen).encode())
    assert "CN=R&amp;D <lab>" in tree.find(".//ds:X509SubjectName", NS).text


def test_key_info_forms():
    cases = [
        ({"KeyInfoType": "KeyName", "KeyInfoKeyName": "k1"}, "<ds:KeyInfo><ds:KeyName>k1</ds:KeyName></ds:KeyInfo>"),
        ({"KeyInfoType": "Custom", "CustomKeyInfoXml": '<?xml version="1.0"?>\n<x:Mine xmlns:x="urn:x"/>'},
         '<ds:KeyInfo><x:Mine xmlns:x="urn:x"/></ds:KeyInfo>'),
        ({"KeyInfoType": "None", "KeyInfoId": "ki"}, "</ds:SignatureValue></ds:Signature>"),
    ]
    for properties, expected in cases:
        assert expected in sign(whole(**properties))
    for properties, message in [({"KeyInfoType": "KeyName"}, "KeyInfoKeyName property needs to be set"),
                                ({"KeyInfoType": "Custom"}, "CustomKeyInfoXml property needs to be set"),
                                ({"KeyInfoType": "Other"}, "Unrecognized KeyInfoType")]:
        gen = whole(**properties)
        fails(gen, gen.CreateXmlDSig(DOC), message)
    hmac_only = sign(whole("hmac"))
    assert "KeyInfo" not in hmac_only and "hmac-sha256" in hmac_only


def test_a_reference_to_the_key_info(xmlsec):
    gen = whole(KeyInfoId="ki")
    gen.AddSameDocRef("ki", "sha1", "EXCL_C14N", "", "")
    text = sign(gen)
    assert '<ds:KeyInfo Id="ki">' in text and 'URI="#ki"' in text
    ok, log = xmlsec.verify(text, "rsa", (f"{DS}:KeyInfo",))
    assert ok, log
    assert verifies(text)[0]


def test_behaviors_that_shape_the_elements(xmlsec):
    text = sign(whole(Behaviors="NoXmlShorthand,EmptyTypeAttrs,Base64CrEntity", SignedInfoCanonAlg="C14N_11"))
    assert '<ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"></ds:SignatureMethod>' in text
    assert '<ds:CanonicalizationMethod Algorithm="http://www.w3.org/2006/12/xml-c14n11"></ds:CanonicalizationMethod>' in text
    assert "<ds:Reference Type=\"\" URI=\"\">" in text, text
    assert "&#xD;" in text, text
    assert verifies(text)[0]
    gen = signer("rsa", SigLocation="doc", Behaviors="EnvelopedTransformAfterC14N")
    gen.AddSameDocRef("", "sha256", "C14N", "", "")
    text = sign(gen)
    assert text.index("REC-xml-c14n-20010315") < text.index("enveloped-signature")
    assert verifies(text)[0]
    gen = signer("rsa", SigLocation="doc")
    gen.AddSameDocRef("a1", "sha256", "EXCL_C14N", "ds", "")
    text = sign(gen)
    assert '<ec:InclusiveNamespaces xmlns:ec="http://www.w3.org/2001/10/xml-exc-c14n#" PrefixList="ds"/>' in text
    ok, log = xmlsec.verify(text, "rsa", ("a",))
    assert ok, log


def test_external_references(xmlsec, tmp_path):
    text_content = vantrel2.StringBuilder()
    text_content.SetString("grüße")
    xml_content = vantrel2.StringBuilder()
    xml_content.SetString('<r b="2"  a="1"><x/></r>')
    (tmp_path / "file.bin").write_bytes(b"file bytes")
    gen = signer("rsa")
    gen.AddExternalTextRef("text.txt", text_content, "utf-8", True, "sha256", "")
    gen.AddExternalXmlRef("data.xml", xml_content, "sha256", "EXCLUSIVE", "")
    gen.AddExternalFileRef("file.bin", str(tmp_path / "file.bin"), "sha256", "")
    text = sign(gen, "")
    (tmp_path / "text.txt").write_bytes(b"\xef\xbb\xbf" + "grüße".encode())
    (tmp_path / "data.xml").write_bytes(b'<r a="1" b="2"><x></x></r>')
    ok, log = xmlsec.verify(text, "rsa")
    assert ok, log


@pytest.mark.parametrize("kind", ["rsa", "p256"])
def test_a_key_that_stays_in_its_store_signs_where_it_is(xmlsec, kind):
    identity = person(kind)
    pfx = vantrel2.Pfx()
    succeeds(pfx, pfx.LoadPfxBytes(memoryview(identity.pfx()), "secret"))
    succeeds(pfx, pfx.ImportToWindows(False, False, False, False, False, "MY", "CA", "none", ""))
    cert = identity.load(key=False, chain=False)
    assert cert.HasPrivateKey() and not cert.PrivateKeyExportable
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="X509Data")
    succeeds(gen, gen.SetX509Cert(cert, True))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    text = sign(gen)
    assert ("immediateVerifyWithCert" in gen.LastErrorText) == (kind == "rsa")
    ok, log = xmlsec.verify(text, identity)
    assert ok, log
    assert verifies(text)[0]
    # Its key value cannot be written: the private key is not in hand.
    gen.KeyInfoType = "KeyValue"
    fails(gen, gen.CreateXmlDSig(DOC), "No private key.")
    # Taking no key from the certificate leaves the stored key to sign where it is.
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", KeyInfoType="X509Data")
    succeeds(gen, gen.SetX509Cert(cert, False))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    ok, log = xmlsec.verify(sign(gen), identity)
    assert ok, log
