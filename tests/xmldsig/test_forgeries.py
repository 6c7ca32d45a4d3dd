"""Signed documents that an attacker has changed, and other hostile input: each is refused with a reason."""
import base64

import pytest

from peers.keys import our_public_key, sample_key
from support import bin_data
from xmlsec import signer, verifier, verifies

DOCUMENT = '<doc>\n  <item Id="x1">pay 10</item>\n  <note>hello</note>\n</doc>'


def signed(kind="rsa", reference="", canon="EXCL_C14N", document=DOCUMENT, **properties):
    gen = signer(kind, SigLocation="doc", **properties)
    assert gen.AddSameDocRef(reference, "sha256", canon, "", "")
    text = gen.CreateXmlDSig(document)
    assert gen.LastMethodSuccess, gen.LastErrorText
    return text


def refused(document, message, kind="rsa", **properties):
    ok, log = verifies(document, kind, **properties)
    assert not ok and message in log, log


def test_a_forged_signed_info_before_the_genuine_one_is_refused():
    genuine = signed()
    forged_info = genuine[genuine.index("<ds:SignedInfo>"):genuine.index("</ds:SignedInfo>") + 16]
    forged = genuine.replace("<ds:SignedInfo>", forged_info.replace("ds:DigestValue>", "ds:DigestValue>x", 1) + "<ds:SignedInfo>", 1)
    refused(forged, "more than one SignedInfo")
    # A SignedInfo further down inside the Signature is no SignedInfo of it either.
    nested = genuine.replace("</ds:Signature>", "<ds:Object>" + forged_info + "</ds:Object></ds:Signature>")
    assert verifies(nested)[0]


@pytest.mark.parametrize("added", [
    '<ds:SignatureValue>x</ds:SignatureValue><evil>added</evil><ds:Signature></ds:Signature>',
    '<SignatureProperties>added</SignatureProperties>',
    # Named Signature, but of another namespace: no signature at all.
    '<Signature xmlns="urn:other">added</Signature>',
    '<x:Signature xmlns:x="urn:other">added</x:Signature>',
])
def test_the_enveloped_cut_takes_only_whole_signatures(added):
    genuine = signed()
    end = genuine.index("</ds:Signature>") + len("</ds:Signature>")
    refused(genuine[:end] + added + genuine[end:], "Failed to verify reference digest")


def test_the_not_ancestor_transform_drops_only_xml_signatures():
    genuine = signed(Behaviors="NotAncestorSelfSignature")
    assert "not(ancestor-or-self::ds:Signature)" in genuine and verifies(genuine)[0]
    added = genuine.replace("<note>", '<Signature xmlns="urn:other">added</Signature><note>')
    refused(added, "Failed to verify reference digest")


def test_a_payment_block_is_cut_only_from_a_payment_message():
    genuine = signed()
    # The namespace text inside the added block itself must not make it disappear from the digest.
    added = genuine.replace("<note>", "<LAU>urn:swift:saa:xsd:saa.2.0</LAU><note>")
    refused(added, "Failed to verify reference digest")


def test_the_caller_s_key_is_the_only_key():
    document = signed("rsa")
    assert verifies(document)[0]
    dsig = verifier(document)
    assert dsig.SetPublicKey(our_public_key(sample_key("p256")))
    assert not dsig.VerifySignature(True)
    dsig = verifier(document)
    assert dsig.SetPublicKey(our_public_key(sample_key("rsa")))
    assert dsig.VerifySignature(True), dsig.LastErrorText


@pytest.mark.parametrize("method, message", [
    ("http://www.w3.org/2001/04/xmldsig-more#ecdsa-whirlpool", "Hash algorithm not implemented"),
    ("http://www.w3.org/2007/05/xmldsig-more#sha3-256-dsa", "Hash algorithm not implemented"),
    ("http://www.w3.org/2001/04/xmldsig-more#gost-sha256", "Key type not implemented"),
])
def test_a_signature_method_without_a_known_hash_fails(method, message):
    document = signed("p256")
    refused(document.replace("http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", method), message, "p256")


def hmac_signed():
    return signed("hmac", KeyInfoType="None")


def test_hmac_values_are_compared_as_bytes():
    document = hmac_signed()
    value = document[document.index("<ds:SignatureValue>") + 19:document.index("</ds:SignatureValue>")]
    broken = document.replace(value, value[:20] + "\r\n  " + value[20:])
    assert verifies(broken, "hmac")[0], verifies(broken, "hmac")[1]
    wrong = base64.b64encode(bytes(32)).decode()
    refused(document.replace(value, wrong), "HMAC validation failed.", "hmac")


@pytest.mark.parametrize("length", ["0", "8", "128"])
def test_a_shortened_hmac_is_refused(length):
    document = hmac_signed()
    # With the output length cut to nothing, any value would match.
    shortened = document.replace('hmac-sha256"/>', f'hmac-sha256"><ds:HMACOutputLength>{length}</ds:HMACOutputLength></ds:SignatureMethod>')
    refused(shortened, "HMACOutputLength", "hmac")


def test_an_id_on_two_elements_is_refused():
    document = signed(reference="x1")
    assert verifies(document)[0]
    # The signed element moved away and a forged one with the same Id in its place.
    wrapped = document.replace('<item Id="x1">pay 10</item>', '<item Id="x1">pay 1000</item><hide><item Id="x1">pay 10</item></hide>')
    refused(wrapped, "More than one element carries the referenced Id.")
    refused(document.replace('Id="x1"', 'Id="x2"'), "Failed to verify reference digest")


def test_an_external_reference_stays_in_its_folder(tmp_path):
    (tmp_path / "secret.txt").write_bytes(b"secret")
    (tmp_path / "dir").mkdir()
    (tmp_path / "dir" / "data.txt").write_bytes(b"data")
    gen = signer("rsa")
    assert gen.AddExternalBinaryRef("../secret.txt", bin_data(b"secret"), "sha256", "")
    assert gen.AddExternalBinaryRef("data.txt", bin_data(b"data"), "sha256", "")
    document = gen.CreateXmlDSig("")
    dsig = verifier(document, ExternalRefDirs=str(tmp_path / "dir"))
    assert not dsig.VerifyReferenceDigest(0) and dsig.RefFailReason == 2, dsig.LastErrorText
    assert dsig.VerifyReferenceDigest(1), dsig.LastErrorText
    assert not dsig.VerifySignature(True)
    # A device is no file to digest either.
    dsig = verifier(document.replace("data.txt", "null"), ExternalRefDirs="/dev")
    assert not dsig.VerifyReferenceDigest(1) and dsig.RefFailReason == 2


def test_a_reference_to_nothing_in_the_document_fails():
    document = signed(reference="x1").replace('URI="#x1"', 'URI="#missing"')
    refused(document, "Failed to verify reference digest")
