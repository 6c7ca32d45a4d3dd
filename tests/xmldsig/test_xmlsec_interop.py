"""Signatures made here and checked by xmlsec1, and signatures made by xmlsec1 and checked here."""
import base64
import hashlib

import pytest

from xmlsec import C14N, DS, Santuario, XmlSec, person, signer, template, verifier, verifies

import vantrel2

KINDS = ["rsa", "dsa", "p256", "hmac"]
DOCUMENT = '<?xml version="1.0"?>\n<doc xmlns:a="urn:a" a:x="1">\n  <item Id="x1" b="2">text &amp; more</item>\n</doc>\n'
# Attributes in no namespace come first even where a default namespace is in scope.
NAMESPACED = '<doc xmlns="urn:z" xmlns:x="http://v"><item Id="x1" b="1" x:c="2">x</item></doc>'
# The prefix xml needs no declaration, and its attributes sort by the XML namespace, after those in none.
XML_ATTRIBUTES = '<doc xmlns:a="urn:a"><item Id="x1" z="2" xml:lang="en" a:y="3">x</item></doc>'
# The element where the output begins takes the xml: attributes above it; Canonical XML 1.1 leaves out xml:id.
XML_ABOVE = '<doc xml:lang="en" xml:id="d"><item Id="x1">x</item></doc>'
# "#default" in an exclusive prefix list renders the default namespace where the output begins.
DEFAULT_PREFIX = '<doc xmlns="urn:d"><e:item xmlns:e="urn:e" Id="x1"><f>x</f></e:item></doc>'


@pytest.fixture
def xmlsec(tmp_path):
    return XmlSec(tmp_path)


@pytest.fixture
def santuario(tmp_path):
    return Santuario(tmp_path)


def sign(gen, document):
    signed = gen.CreateXmlDSig(document)
    assert gen.LastMethodSuccess, gen.LastErrorText
    return signed


SHAPES = {
    # shape: (setup, document, xmlsec1 id attributes)
    "enveloped": (lambda gen: gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", ""), DOCUMENT, ()),
    "by id": (lambda gen: gen.AddSameDocRef("x1", "sha512", "C14N", "", ""), DOCUMENT, ("item",)),
    "enveloping": (lambda gen: (gen.AddObject("obj", "<data xmlns=\"urn:d\">inside</data>", "", ""),
                                gen.AddObjectRef("obj", "sha256", "EXCL_C14N", "", "")), "", (f"{DS}:Object",)),
    "namespaced, enveloped": (lambda gen: gen.AddSameDocRef("", "sha256", "C14N", "", ""), NAMESPACED, ()),
    "namespaced, by id": (lambda gen: gen.AddSameDocRef("x1", "sha256", "EXCL_C14N", "", ""), NAMESPACED,
                          ("item",)),
    "xml: attributes, by id": (lambda gen: gen.AddSameDocRef("x1", "sha256", "C14N", "", ""), XML_ATTRIBUTES,
                               ("item",)),
    "xml: attributes above, by id": (lambda gen: gen.AddSameDocRef("x1", "sha256", "C14N", "", ""), XML_ABOVE,
                                     ("item",)),
    "xml: attributes above, by id, C14N 1.1": (lambda gen: gen.AddSameDocRef("x1", "sha256", "C14N_11", "", ""),
                                               XML_ABOVE, ("item",)),
    "default namespace in the prefix list": (lambda gen: gen.AddSameDocRef("x1", "sha256", "EXCL_C14N", "#default", ""),
                                             DEFAULT_PREFIX, ("urn:e:item",)),
}


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("canon", ["EXCL_C14N", "C14N"])
def test_xmlsec1_accepts_our_signatures(xmlsec, kind, shape, canon):
    setup, document, ids = SHAPES[shape]
    signed = signed_in_shape(kind, shape, canon)
    if SHAPES[shape][1]:
        # Outside the Signature the document stays as it was, byte for byte.
        start, end = signed.index("<ds:Signature"), signed.index("</ds:Signature>") + len("</ds:Signature>")
        assert signed[:start] + signed[end:] == SHAPES[shape][1]
    ok, log = xmlsec.verify(signed, kind, SHAPES[shape][2])
    assert ok, log
    assert verifies(signed, kind) == (True, verifies(signed, kind)[1])


def signed_in_shape(kind, shape, canon, **properties):
    setup, document, _ = SHAPES[shape]
    gen = signer(kind, SigLocation="doc" if document else "", SignedInfoCanonAlg=canon, **properties)
    setup(gen)
    return sign(gen, document)


@pytest.mark.parametrize("kind, shape, canon", [
    *(("rsa", shape, canon) for shape in SHAPES for canon in ("EXCL_C14N", "C14N")),
    *((kind, "namespaced, enveloped", "C14N") for kind in ("dsa", "p256", "hmac")),
])
def test_santuario_accepts_our_signatures(santuario, kind, shape, canon):
    signed = signed_in_shape(kind, shape, canon)
    ok, log = santuario.verify(signed, kind)
    assert ok, log
    # It finds a change to the signed text too.
    assert not santuario.verify(signed.replace(">x<", ">y<").replace(">text &amp;", ">Text &amp;").replace(">inside<", ">Inside<"), kind)[0]


@pytest.mark.parametrize("shape", ["by id", "xml: attributes above, by id", "xml: attributes above, by id, C14N 1.1"])
def test_peers_accept_a_signed_info_in_canonical_xml_1_1(xmlsec, santuario, shape):
    """SignedInfo, selected where it begins, takes xml:lang from the document element but not xml:id."""
    signed = signed_in_shape("rsa", shape, "C14N_11")
    assert '"http://www.w3.org/2006/12/xml-c14n11"' in signed
    for peer in (xmlsec, santuario):
        ok, log = peer.verify(signed, "rsa", SHAPES[shape][2])
        assert ok, log
    ok, log = verifies(signed, "rsa")
    assert ok, log


def test_an_xml_base_above_a_canonical_xml_1_1_subset_is_named_in_the_log(xmlsec):
    """The xml:base values above are not joined into the element where the output begins, so peers that join them
    find another digest; the log says why."""
    gen = signer("rsa", SigLocation="doc", SignedInfoCanonAlg="C14N_11")
    gen.AddSameDocRef("x1", "sha256", "C14N_11", "", "")
    signed = sign(gen, '<doc xml:base="http://h/"><item Id="x1">x</item></doc>')
    assert "The xml:base of an element above the output is not joined" in gen.LastErrorText
    assert not xmlsec.verify(signed, "rsa", ("item",))[0]


def test_the_enveloped_transform_comes_first_unless_asked(xmlsec):
    """A canonicalisation before the enveloped-signature transform leaves it octets where it needs the node-set."""
    enveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature"
    inclusive = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"
    for behaviors, first, accepted in [("", enveloped, True), ("EnvelopedTransformAfterC14N", inclusive, False)]:
        signed = signed_in_shape("rsa", "namespaced, enveloped", "C14N", Behaviors=behaviors)
        transforms = [part.split('"')[0] for part in signed.split('<ds:Transform Algorithm="')[1:]]
        assert transforms == sorted([enveloped, inclusive], key=lambda uri: uri != first)
        assert xmlsec.verify(signed, "rsa")[0] is accepted
        # Either order verifies here.
        ok, log = verifies(signed, "rsa")
        assert ok, log


@pytest.mark.parametrize("kind", ["rsa", "p256"])
def test_a_detached_signature_over_a_file(xmlsec, tmp_path, kind):
    (tmp_path / "data.bin").write_bytes(b"\x00detached bytes\xff")
    gen = signer(kind)
    data = __import__("support").bin_data(b"\x00detached bytes\xff")
    assert gen.AddExternalBinaryRef("data.bin", data, "sha256", "")
    signed = sign(gen, "")
    assert signed.startswith('<?xml version="1.0" encoding="UTF-8"?>\r\n<ds:Signature')
    ok, log = xmlsec.verify(signed, kind)
    assert ok, log
    ok, log = verifies(signed, kind, ExternalRefDirs=str(tmp_path))
    assert ok, log


def two_signatures(xmlsec, kind):
    """xmlsec1 signs the first template it meets, so the second signature is written before the first. A line break
    parts them: the enveloped transform also cuts out whole signatures that follow directly."""
    first = xmlsec.sign(f'<doc><item Id="x1">one</item>{template(kind, "#x1", (), sig_id="s1")}</doc>', kind, ("item",))
    inner = template(kind, "", ("enveloped",), "inclusive", "inclusive")
    return xmlsec.sign(first.replace("<Signature", inner + "\n<Signature", 1), kind, ("item",))


@pytest.mark.parametrize("kind", KINDS)
def test_we_verify_what_xmlsec1_signs(xmlsec, kind):
    cases = [
        (f"<doc a='1'><item>text</item>{template(kind)}</doc>", ()),
        (f"<doc><item Id='x1'>text</item>{template(kind, '#x1', (), 'inclusive')}</doc>", ("item",)),
        (f"<doc xmlns='urn:z' xmlns:x='http://v'><item b='1' x:c='2'>text</item>{template(kind, c14n='inclusive')}"
         "</doc>", ()),
        *((f"<doc xml:lang='en' xml:id='d'><item Id='x1'>text</item>{template(kind, '#x1', (), 'inclusive', c14n)}"
           "</doc>", ("item",)) for c14n in ("inclusive", "inclusive 1.1")),
    ]
    for document, ids in cases:
        signed = xmlsec.sign(document, kind, ids)
        assert verifies(signed, kind) == (True, verifies(signed, kind)[1])
        # A change to the signed text is found.
        tampered = signed.replace(">text<", ">texT<")
        assert verifies(tampered, kind)[0] is False
    signed = two_signatures(xmlsec, kind)
    assert verifier(signed).NumSignatures == 2
    for selector in (0, 1):
        ok, log = verifies(signed, kind, Selector=selector)
        assert ok, log


@pytest.mark.parametrize("document, element, prefixes, canonical", [
    (DEFAULT_PREFIX, "urn:e:item", "#default", '<e:item xmlns="urn:d" xmlns:e="urn:e" Id="x1"><f>x</f></e:item>'),
    (DEFAULT_PREFIX, "urn:e:item", "", '<e:item xmlns:e="urn:e" Id="x1"><f xmlns="urn:d">x</f></e:item>'),
    # Above the document element there is no default namespace for xmlns="" to take away.
    ('<p:doc xmlns:p="urn:p" xmlns="" Id="x1"><p:i>x</p:i></p:doc>', "urn:p:doc", "#default",
     '<p:doc xmlns:p="urn:p" Id="x1"><p:i>x</p:i></p:doc>'),
])
def test_we_verify_an_exclusive_prefix_list_by_xmlsec1(xmlsec, document, element, prefixes, canonical):
    """The reference names the default namespace in its prefix list or not; xmlsec1's digest is of the form shown."""
    uri = C14N["exclusive"]
    exclusive = f'<Transform Algorithm="{uri}"/>'
    listed = f'<Transform Algorithm="{uri}"><ec:InclusiveNamespaces xmlns:ec="{uri}" PrefixList="{prefixes}"/></Transform>'
    signature = template("rsa", "#x1", ("enveloped",), reference_c14n="exclusive").replace(exclusive, listed)
    assert listed in signature
    last = document.rindex("</")
    signed = xmlsec.sign(document[:last] + signature + document[last:], "rsa", (element,))
    digest = signed.split("<DigestValue>")[1].split("</DigestValue>")[0]
    assert digest == base64.b64encode(hashlib.sha256(canonical.encode()).digest()).decode()
    ok, log = verifies(signed, "rsa")
    assert ok, log
    assert verifies(signed.replace(">x<", ">y<"), "rsa")[0] is False


def test_an_enveloping_signature_by_xmlsec1(xmlsec):
    document = template("rsa", "#obj", (), reference_c14n="exclusive").replace(
        "</Signature>", '<Object Id="obj"><data xmlns="urn:d">inside</data></Object></Signature>')
    signed = xmlsec.sign(document, "rsa", (f"{DS}:Object",))
    ok, log = verifies(signed)
    assert ok, log


def test_a_detached_signature_by_xmlsec1(xmlsec, tmp_path):
    (tmp_path / "data.bin").write_bytes(b"detached \x00 bytes")
    signed = xmlsec.sign(template("rsa", "data.bin", ()), "rsa")
    ok, log = verifies(signed, "rsa", ExternalRefDirs=str(tmp_path))
    assert ok, log
    ok, log = verifies(signed, "rsa")
    assert not ok and "No external data defined for this reference." in log


@pytest.mark.parametrize("kind, digest, method", [
    ("p384", "sha384", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384"),
    ("rsa", "sha512", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"),
    ("hmac", "sha1", "http://www.w3.org/2000/09/xmldsig#hmac-sha1"),
])
def test_signature_method_by_digest(xmlsec, kind, digest, method):
    gen = signer(kind, SigLocation="doc", SignedInfoDigestMethod=digest)
    gen.AddSameDocRef("", digest, "EXCL_C14N", "", "")
    signed = sign(gen, DOCUMENT)
    assert f'SignatureMethod Algorithm="{method}"' in signed
    ok, log = xmlsec.verify(signed, kind)
    assert ok, log


def test_an_indented_subject_key_identifier(xmlsec):
    """xmlsec1 writes the identifier on lines of its own; the key is found in a vault all the same."""
    identity = person("rsa")
    key_info = "<KeyInfo><X509Data><X509SKI/></X509Data></KeyInfo>"
    document = f"<doc><item>text</item>{template('rsa').replace('<KeyInfo><KeyValue/></KeyInfo>', key_info)}</doc>"
    signed = xmlsec.sign(document, identity)
    ski = signed[signed.index("<X509SKI>") + 9:signed.index("</X509SKI>")]
    assert ski != ski.strip()
    dsig = verifier(signed)
    vault = vantrel2.XmlCertVault()
    assert vault.AddCert(identity.load(key=False, chain=False))
    assert dsig.UseCertVault(vault)
    assert dsig.VerifySignature(True), dsig.LastErrorText
