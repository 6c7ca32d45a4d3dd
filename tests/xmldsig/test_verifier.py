"""The verifier's selection of signatures, its reference checks and its key sources."""
import base64
import hashlib

import pytest
import vantrel2
from lxml import etree

from peers.keys import our_public_key, sample_key
from support import bin_data, fails, succeeds
from xmlsec import DS, loaded, person, signer, verifier, verifies

DOCUMENT = '<doc>\n  <item Id="x1">one</item>\n  <item Id="x2">two</item>\n</doc>'


def signed(*references, document=DOCUMENT, kind="rsa", **properties):
    gen = signer(kind, **{"SigLocation": "doc", **properties})
    for reference in references:
        gen.AddSameDocRef(reference, "sha256", "EXCL_C14N", "", "")
    text = gen.CreateXmlDSig(document)
    assert gen.LastMethodSuccess, gen.LastErrorText
    return text


def test_selecting_signatures_and_reading_references():
    document = signed("x1", "x2")
    second = signed("", document=document.replace("</doc>", "\n</doc>"), SigId="s2")
    dsig = loaded(second)
    assert dsig.NumSignatures == 2
    for value, expected in [(7, 1), (-1, 0), (1, 1)]:
        dsig.Selector = value
        assert dsig.Selector == expected
    dsig.Selector = 0
    assert dsig.NumReferences == 2 and dsig.ReferenceUri(1) == "#x2"
    assert [dsig.IsReferenceExternal(n) for n in range(3)] == [False, False, False]
    assert dsig.ReferenceUri(5) == "" and not dsig.LastMethodSuccess
    assert dsig.GetKeyInfo().Tag == "ds:KeyInfo"
    for selector in (0, 1):
        dsig.Selector = selector
        assert dsig.VerifySignature(2), dsig.LastErrorText
    none = loaded("<doc/>")
    assert none.NumSignatures == 0
    fails(none, none.VerifySignature(True), "There are no signatures.")
    fails(none, none.GetKeyInfo())
    no_key_info = loaded(signed("x1", KeyInfoType="None"))
    assert no_key_info.GetKeyInfo() is None and not no_key_info.LastMethodSuccess
    assert no_key_info.GetPublicKey() is None


def test_a_key_set_for_a_signature_stays_with_its_index():
    document = signed("x1", KeyInfoType="None")
    dsig = vantrel2.XmlDSig()
    dsig.Selector = 0
    assert dsig.SetPublicKey(our_public_key(sample_key("rsa")))
    dsig.LoadSignature(document)
    assert dsig.VerifySignature(True), dsig.LastErrorText
    dsig.LoadSignature(document)
    assert dsig.VerifySignature(True)


def test_canonical_forms():
    dsig = vantrel2.XmlDSig()
    text = '<r xmlns:u="urn:u" b="2" a="1"><u:x Id="f1" z="1"><y/></u:x></r>'
    assert dsig.CanonicalizeXml(text, "C14N_11", 0) == etree.tostring(etree.fromstring(text), method="c14n").decode()
    fragment = dsig.CanonicalizeFragment(text, "f1", "  EXCL_C14N ", "", 0)
    expected = etree.tostring(etree.fromstring(text)[0], method="c14n", exclusive=True).decode()
    assert fragment == expected


def test_text_from_bytes_in_their_declared_encoding():
    document = signed("x1", document='<?xml version="1.0" encoding="ISO-8859-1"?>\n<doc><item Id="x1">grüße</item></doc>')
    data = vantrel2.BinData()
    data.LoadBinary(memoryview(document.encode("latin-1")))
    dsig = vantrel2.XmlDSig()
    assert dsig.LoadSignatureBd(data)
    assert dsig.VerifySignature(True), dsig.LastErrorText


def test_reference_outcomes(tmp_path):
    gen = signer("rsa")
    gen.AddExternalBinaryRef("a.bin", bin_data(b"a"), "sha256", "")
    gen.AddExternalBinaryRef("b.bin", bin_data(b"b"), "sha256", "")
    document = gen.CreateXmlDSig("")
    dsig = loaded(document)
    assert dsig.IsReferenceExternal(0)
    assert not dsig.VerifyReferenceDigest(0) and dsig.RefFailReason == 2
    assert not dsig.VerifySignature(True)
    dsig.IgnoreExternalRefs = True
    assert dsig.VerifySignature(True), dsig.LastErrorText
    assert not dsig.VerifyReferenceDigest(0) and dsig.RefFailReason == 2
    assert not dsig.VerifyReferenceDigest(9) and dsig.RefFailReason == 3
    assert dsig.SetRefDataBd(0, bin_data(b"wrong"))
    assert not dsig.VerifyReferenceDigest(0) and dsig.RefFailReason == 1
    assert not dsig.VerifySignature(True)
    builder = vantrel2.StringBuilder()
    builder.SetString("a")
    assert dsig.SetRefDataSb(0, builder, "utf-8") and dsig.VerifyReferenceDigest(0) and dsig.RefFailReason == 0
    assert not dsig.SetRefDataBd(101, bin_data(b"a")) and dsig.SetRefDataBd(100, bin_data(b"a"))
    # Two folders, and the file only in the second.
    (tmp_path / "one").mkdir()
    (tmp_path / "two").mkdir()
    (tmp_path / "two" / "b.bin").write_bytes(b"b")
    dsig.ExternalRefDirs = f"{tmp_path / 'one'};{tmp_path / 'two'}"
    assert dsig.VerifyReferenceDigest(1), dsig.LastErrorText
    assert dsig.LastErrorText.count("pathToCheck") == 2
    dsig.IgnoreExternalRefs = False
    assert dsig.VerifySignature(True)
    other = loaded(document)
    assert other.SetRefDataFile(1, str(tmp_path / "two" / "b.bin")) and other.SetRefDataBd(0, bin_data(b"a"))
    assert other.VerifySignature(True)


def test_digests_written_in_hex_and_the_attribute_order_of_other_signers():
    document = signed("x1")
    digest = document[document.index("<ds:DigestValue>") + 16:document.index("</ds:DigestValue>")]
    dsig = loaded(document.replace(digest, base64.b64decode(digest).hex()))
    assert dsig.VerifyReferenceDigest(0), dsig.LastErrorText
    # A signer that sorted prefixed attributes by their qualified names.
    text = '<doc xmlns:b="urn:b" xmlns:z="urn:a"><item Id="x1" z:k="1" b:k="2">one</item></doc>'
    faulty = signed("x1", document=text, Behaviors="AttributeSortingBug")
    dsig = loaded(faulty)
    assert dsig.VerifyReferenceDigest(0) and "attribute sorting bug" in dsig.LastErrorText
    # Without such a start tag no retry is made, as it could not give another digest.
    dsig = loaded(signed("x1").replace(">one<", ">One<"))
    assert not dsig.VerifyReferenceDigest(0) and "Retry" not in dsig.LastErrorText


def test_keys_and_certificates_from_key_info():
    identity = person("rsa")
    gen = vantrel2.XmlDSigGen()
    gen.SigLocation, gen.KeyInfoType, gen.X509Type = "doc", "X509Data", "Certificate,IssuerSerial"
    succeeds(gen, gen.SetX509Cert(identity.load(), True))
    gen.AddSameDocRef("x1", "sha256", "EXCL_C14N", "", "")
    document = gen.CreateXmlDSig(DOCUMENT)
    dsig = loaded(document)
    certs = vantrel2.StringArray()
    assert dsig.GetCerts(certs) and certs.Count == 1
    assert base64.b64decode(certs.GetString(0)) == identity.der
    assert dsig.GetPublicKey() is not None
    assert dsig.VerifySignature(True), dsig.LastErrorText
    # Named only by issuer and serial, the certificate is found in a vault.
    named = document.replace(document[document.index("<ds:X509Certificate>"):document.index("</ds:X509Certificate>") + 21], "")
    dsig = loaded(named)
    assert not dsig.VerifySignature(True)
    vault = vantrel2.XmlCertVault()
    assert vault.AddCert(identity.load(key=False, chain=False))
    assert dsig.UseCertVault(vault)
    assert dsig.VerifySignature(True), dsig.LastErrorText


def test_a_binary_security_token():
    identity = person("rsa")
    token = base64.b64encode(identity.der).decode()
    reference = ('<wsse:SecurityTokenReference xmlns:wsse="urn:wsse"><wsse:Reference URI="#tok" '
                 'ValueType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3"/>'
                 "</wsse:SecurityTokenReference>")
    document = (f'<doc xmlns:wsu="urn:wsu"><wsse:BinarySecurityToken xmlns:wsse="urn:wsse" wsu:Id="tok">{token}'
                '</wsse:BinarySecurityToken><item Id="x1">one</item></doc>')
    gen = vantrel2.XmlDSigGen()
    gen.SigLocation, gen.KeyInfoType, gen.CustomKeyInfoXml = "doc", "Custom", reference
    succeeds(gen, gen.SetX509Cert(identity.load(), True))
    gen.AddSameDocRef("x1", "sha256", "EXCL_C14N", "", "")
    signed_text = succeeds(gen, gen.CreateXmlDSig(document))
    dsig = loaded(signed_text)
    assert dsig.VerifySignature(True), dsig.LastErrorText
    certs = vantrel2.StringArray()
    assert dsig.GetCerts(certs) and certs.Count == 1
    # A reference to no token: keys fall back to any token, certificates do not.
    dsig = loaded(signed_text.replace('URI="#tok"', 'URI="#none"'))
    assert dsig.VerifySignature(True)
    assert not dsig.GetCerts(vantrel2.StringArray())


SHA3 = "http://www.w3.org/2007/05/xmldsig-more#sha3-"
ECDSA_SHA3 = "http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-"


def peer_signed(kind, method, digest_bits, sign):
    """A document signed by the peer: lxml's canonical form, hashlib's digest and cryptography's signature."""
    template = (f'<doc><item>one</item><Signature xmlns="{DS}"><SignedInfo>'
                '<CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>'
                f'<SignatureMethod Algorithm="{method}"/><Reference URI=""><Transforms>'
                f'<Transform Algorithm="{DS}enveloped-signature"/></Transforms>'
                f'<DigestMethod Algorithm="{SHA3}{digest_bits}"/><DigestValue/></Reference></SignedInfo>'
                '<SignatureValue/></Signature></doc>')
    tree = etree.fromstring(template.encode())
    signature = tree.find(f"{{{DS}}}Signature")
    tree.remove(signature)
    content = etree.tostring(tree, method="c14n")
    tree.append(signature)
    signature.find(f".//{{{DS}}}DigestValue").text = base64.b64encode(
        hashlib.new(f"sha3_{digest_bits}", content).digest()).decode()
    signed_info = etree.tostring(signature.find(f"{{{DS}}}SignedInfo"), method="c14n", exclusive=True)
    signature.find(f"{{{DS}}}SignatureValue").text = base64.b64encode(sign(sample_key(kind), signed_info)).decode()
    return etree.tostring(tree).decode()


@pytest.mark.parametrize("kind, method, bits", [
    ("rsa", f"{SHA3}224-rsa-MGF1", 224),
    ("rsa", f"{SHA3}256-rsa-MGF1", 256),
    ("rsa", f"{SHA3}384-rsa-MGF1", 384),
    ("rsa", f"{SHA3}512-rsa-MGF1", 512),
    ("p256", f"{ECDSA_SHA3}224", 224),
    ("p256", f"{ECDSA_SHA3}256", 256),
    ("p384", f"{ECDSA_SHA3}384", 384),
    ("p384", f"{ECDSA_SHA3}512", 512),
])
def test_sha3_signatures_of_the_peer(kind, method, bits):
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import ec, padding
    hash_ = getattr(hashes, f"SHA3_{bits}")()
    if kind == "rsa":
        def sign(key, data):
            return key.sign(data, padding.PSS(padding.MGF1(hash_), hash_.digest_size), hash_)
    else:
        def sign(key, data):
            return key.sign(data, ec.ECDSA(hash_))
    document = peer_signed(kind, method, bits, sign)
    dsig = loaded(document)
    succeeds(dsig, dsig.SetPublicKey(our_public_key(sample_key(kind))))
    assert dsig.VerifySignature(True), dsig.LastErrorText
    # The same signature under the SHA-2 name of its size, or a changed document, is refused.
    for forged in (document.replace("one", "two"), document.replace(f"sha3-{bits}", f"sha{bits}")):
        dsig = loaded(forged)
        succeeds(dsig, dsig.SetPublicKey(our_public_key(sample_key(kind))))
        assert not dsig.VerifySignature(True)
