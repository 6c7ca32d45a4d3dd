"""Certificate requests, judged by openssl and cryptography."""
import ipaddress

import pytest
from asn1crypto import csr as asn1
from asn1crypto import pem
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.serialization import Encoding
from cryptography.x509.oid import AttributeOID
from peers import pki
from support import configured, run, succeeds
from vantrel2 import BinData, Csr, PrivateKey, PublicKey

# Its points have the size of those of P-256.
SECP256K1_KEY = ec.generate_private_key(ec.SECP256K1())


def peer_key(kind):
    return SECP256K1_KEY if kind == "secp256k1" else pki.shared_key(kind)


def private_key(kind):
    key = PrivateKey()
    succeeds(key, key.LoadPem(pki.key_pem(peer_key(kind))))
    return key


def signed(csr, kind="p256"):
    return succeeds(csr, csr.GenCsrPem(private_key(kind))).encode()


def loaded(text):
    csr = Csr()
    succeeds(csr, csr.LoadCsrPem(text.decode()))
    return csr


@pytest.mark.parametrize("kind, settings, algorithm", [
    ("rsa", {}, "sha256_rsa"),
    ("rsa", {"HashAlgorithm": "sha1"}, "sha1_rsa"),
    ("rsa", {"HashAlgorithm": "SHA-512"}, "sha512_rsa"),
    ("rsa", {"HashAlgorithm": "md5"}, "sha256_rsa"),
    ("rsa", {"PssPadding": True}, "rsassa_pss"),
    ("rsa", {"PssPadding": True, "HashAlgorithm": "sha512", "MgfHashAlg": "sha384"}, "rsassa_pss"),
    ("p256", {"HashAlgorithm": "sha1"}, "sha256_ecdsa"),
    ("p521", {"HashAlgorithm": "sha384"}, "sha384_ecdsa"),
    ("ed25519", {}, "ed25519"),
])
def test_openssl_issues_a_certificate(kind, settings, algorithm, tmp_path):
    request = signed(configured(Csr(), CommonName="example.com", **settings), kind)
    fields = asn1.CertificationRequest.load(pem.unarmor(request)[2])
    assert fields["signature_algorithm"]["algorithm"].native == algorithm
    # It refuses a request whose signature does not verify.
    issued = run("openssl", "x509", "-req", "-CA", pki.root().write(tmp_path / "ca.pem"), stdin=request)
    assert x509.load_pem_x509_certificate(issued).subject.rfc4514_string() == "CN=example.com"
    assert loaded(request).VerifyCsr() == (kind != "ed25519")


def test_subject_and_alternative_names():
    csr = configured(Csr(), Country="US", State="gone", Company="Acmé", CommonName="old", EmailAddress="a@example.com")
    configured(csr, State=" ", CommonName="new")
    assert csr.SetSubjectField("2.5.4.5", "42", "PrintableString") and not csr.SetSubjectField("no oid", "x", "")
    assert (csr.Company, csr.State, csr.GetSubjectField("2.5.4.5")) == ("Acmé", "", "42")
    for kind, value in [("dnsName", "a.example"), (" IPAddress", "10.0.0.1"), ("rfc822Name", "a@example.com"),
                        ("uniformResourceIndicator", "http://a"), ("anything", "b.example")]:
        assert csr.AddSan(kind, value)

    data = BinData()
    data.AppendString("replaced", "utf-8")
    assert csr.GenCsrBd(private_key("p256"), data)
    der = bytes(data.GetBinary())
    request = x509.load_der_x509_csr(der)
    assert request.is_signature_valid
    assert [(part.value, part._type.name) for part in request.subject] == [
        ("US", "PrintableString"), ("Acmé", "UTF8String"), ("new", "UTF8String"), ("a@example.com", "IA5String"),
        ("42", "PrintableString")]
    assert list(request.extensions[0].value) == [
        x509.DNSName("a.example"), x509.IPAddress(ipaddress.ip_address("10.0.0.1")), x509.RFC822Name("a@example.com"),
        x509.UniformResourceIdentifier("http://a"), x509.DNSName("b.example")]


def foreign_request(kind):
    return (x509.CertificateSigningRequestBuilder().subject_name(pki.root("Theirs").cert.subject)
            .add_attribute(AttributeOID.CHALLENGE_PASSWORD, b"word")
            .add_extension(x509.BasicConstraints(False, None), critical=True)
            .add_extension(x509.SubjectAlternativeName([x509.DNSName("a"), x509.DNSName("b")]), critical=False)
            .sign(peer_key(kind), hashes.SHA384()).public_bytes(Encoding.PEM))


@pytest.mark.parametrize("kind", ["rsa", "p384", "secp256k1"])
def test_a_request_of_another_program(kind):
    csr, key = loaded(foreign_request(kind)), PublicKey()
    assert csr.VerifyCsr() and (csr.CommonName, csr.GetSubjectField("2.5.29.17")) == ("Theirs", "a,b")
    assert csr.GetPublicKey(key) and key.GetJwk() == private_key(kind).GetPublicKey().GetJwk()
    assert not csr.LoadCsrPem(pki.root().pem) and csr.VerifyCsr()
    csr.CommonName = "Ours"
    assert not csr.VerifyCsr() and "signature does not match." in csr.LastErrorText


def test_signing_again_replaces_only_the_alternative_names():
    csr = loaded(foreign_request("p256"))
    csr.AddSan("dnsName", "c")
    request = x509.load_pem_x509_csr(signed(csr, "rsa"))
    assert request.is_signature_valid
    assert request.attributes.get_attribute_for_oid(AttributeOID.CHALLENGE_PASSWORD).value == b"word"
    assert [extension.value for extension in request.extensions] == [
        x509.SubjectAlternativeName([x509.DNSName("c")]), x509.BasicConstraints(False, None)]


def test_refusals():
    csr = Csr()
    assert not csr.VerifyCsr() and not csr.GetPublicKey(PublicKey())
    assert csr.GenCsrPem(private_key("dsa")) == "" and "must be an RSA, ECC, or EdDSA" in csr.LastErrorText
    csr.AddSan("ipaddress", "10.0.0.256")
    assert csr.GenCsrPem(private_key("p256")) == "" and "Invalid IPv4 SAN address" in csr.LastErrorText


def test_garbled_requests_do_no_harm():
    der, key = pem.unarmor(foreign_request("p256"))[2], private_key("p256")
    for at in range(len(der)):
        csr = Csr()
        csr.AddSan("dnsName", "c")
        csr.LoadCsrPem(pem.armor("CERTIFICATE REQUEST", der[:at] + bytes([der[at] ^ 0x21]) + der[at + 1:]).decode())
        csr.VerifyCsr()
        csr.GetSubjectField("2.5.29.17")
        csr.CommonName = "x"
        assert csr.GenCsrPem(key)
