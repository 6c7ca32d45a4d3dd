"""The forms that Cert loads, and its private key."""
import base64

import pytest
from asn1crypto import pem
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.serialization import Encoding, PrivateFormat, PublicFormat, pkcs7, pkcs12
from peers import pki
from support import succeeds
from vantrel2 import Cert, PrivateKey

ROOT = pki.root("Root")
MIDDLE = ROOT.issue_ca("Middle")
LEAF = MIDDLE.issue("Leaf")


def armour(data):
    return b"-----BEGIN CERTIFICATE-----\n" + base64.encodebytes(data) + b"-----END CERTIFICATE-----\n"


def load(data):
    cert = Cert()
    succeeds(cert, cert.LoadFromBinary(memoryview(data.encode() if isinstance(data, str) else data)))
    return cert


def private_key(key):
    loaded = PrivateKey()
    succeeds(loaded, loaded.LoadPem(pki.key_pem(key)))
    return loaded


def key_info(public_key):
    return public_key.public_bytes(Encoding.DER, PublicFormat.SubjectPublicKeyInfo)


ENCRYPTED_KEY = LEAF.key.private_bytes(Encoding.PEM, PrivateFormat.PKCS8, serialization.BestAvailableEncryption(b"x"))
FORMS = {
    "DER with a line end": LEAF.der + b"\r\n",
    "PEM after other text": "Subject: Leaf\n" + LEAF.pem,
    "PEM without its end line": LEAF.pem[:LEAF.pem.index("-----END")],
    "PEM in PEM": armour(LEAF.pem.encode()),
    "PEM with an encrypted key": ENCRYPTED_KEY + LEAF.pem.encode(),
    "base64": base64.encodebytes(LEAF.der),
    "UTF-16 base64": base64.encodebytes(LEAF.der).decode().encode("utf-16"),
    "P7B": pkcs7.serialize_certificates([LEAF.cert], Encoding.DER),
    "P7B as PEM": pkcs7.serialize_certificates([LEAF.cert], Encoding.PEM),
}


@pytest.mark.parametrize("form", FORMS)
def test_forms(form):
    cert = load(FORMS[form])
    assert bytes(cert.ExportCertDer()) == LEAF.der and not cert.HasPrivateKey()


def test_a_certificate_that_quotes_another_is_read_as_itself():
    quotation = x509.UnrecognizedExtension(x509.ObjectIdentifier("1.2.3"), ROOT.pem.encode())
    quoting = pki.certify("Outer", extensions=[quotation])
    assert load(quoting.der).SubjectCN == load(quoting.pem).SubjectCN == "Outer"


def test_which_certificate_of_a_bundle_is_taken(tmp_path):
    cert = Cert()
    assert load(LEAF.chain_pem).SubjectCN == "Root"
    assert cert.LoadPem(LEAF.chain_pem) and (cert.SubjectCN, cert.GetCertChain().NumCerts) == ("Leaf", 1)
    assert load(LEAF.chain_pem + MIDDLE.key_pem).SubjectCN == "Middle"
    assert cert.LoadFromFile(LEAF.write(tmp_path / "all.pem"))
    assert (cert.SubjectCN, cert.HasPrivateKey(), cert.GetCertChain().NumCerts) == ("Leaf", True, 3)

    listed = load(pkcs7.serialize_certificates([link.cert for link in LEAF.chain], Encoding.DER))
    assert listed.SetFromEncoded(base64.b64encode(LEAF.der).decode()) and listed.VerifySignature()


def test_a_bundle_keeps_its_bag_attributes_and_survives_a_damaged_certificate():
    cert = load("Bag Attributes\n    friendlyName: nickname\n" + LEAF.pem + armour(b"junk").decode() + LEAF.key_pem)
    exported = pkcs12.load_pkcs12(bytes(cert.ExportToPfxData("secret", False)), b"secret").cert
    assert (exported.certificate, exported.friendly_name) == (LEAF.cert, b"nickname")


def test_only_set_from_encoded_keeps_the_issuers():
    cert, text = MIDDLE.load(), base64.encodebytes(LEAF.der).decode().replace("\n", "&#13;\n")
    assert cert.SetFromEncoded(text) and cert.FindIssuer().SubjectCN == "Middle"
    assert cert.LoadFromBase64(text) and cert.FindIssuer() is None


@pytest.mark.parametrize("method", ["LoadPem", "LoadFromBase64", "SetFromEncoded", "LoadFromFile"])
@pytest.mark.parametrize("text", ["", "bm90aGluZw==", armour(b"\x30\x03\x02\x01\x05").decode()])
def test_a_failed_load_empties_the_object(method, text):
    cert = LEAF.load()
    assert not getattr(cert, method)(text)
    assert cert.SubjectDN == ""


@pytest.mark.parametrize("kind", ["rsa", "dsa", "p384", "ed25519"])
def test_keys(kind):
    subject = ROOT.issue(key=pki.shared_key(kind))
    expected = key_info(subject.key.public_key())
    cert = subject.load(key=False)
    assert cert.ExportPrivateKey() is None and not cert.PrivateKeyExportable and cert.GetPrivateKeyPem() == ""
    assert cert.ExportPublicKey().GetJwk() == private_key(subject.key).GetPublicKey().GetJwk()

    assert not cert.SetPrivateKey(private_key(pki.new_key(kind)))
    assert "This is not the private key for this certificate." in cert.LastErrorText and not cert.HasPrivateKey()
    assert cert.SetPrivateKey(private_key(subject.key)) and cert.PrivateKeyExportable
    assert subject.load().HasPrivateKey()

    cert.AvoidWindowsPkAccess = True
    assert not cert.PrivateKeyExportable
    assert cert.ExportPrivateKey().GetPkcs8Pem() == private_key(subject.key).GetPkcs8Pem()
    if kind != "ed25519":  # which has no traditional form that others read
        written = serialization.load_der_private_key(pem.unarmor(cert.GetPrivateKeyPem().encode())[2], None)
        assert key_info(written.public_key()) == expected

    assert not cert.SetPrivateKeyPem("") and not cert.HasPrivateKey()
    assert cert.SetPrivateKeyPem(subject.pem + subject.key_pem) and cert.HasPrivateKey()
