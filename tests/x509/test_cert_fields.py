"""What Cert reads from a certificate, judged by asn1crypto and cryptography."""
import base64
import datetime
import hashlib
from email.utils import parsedate_to_datetime
from importlib import resources
from pathlib import Path

import pytest
from asn1crypto import pem
from asn1crypto import x509 as asn1
from cryptography import x509
from cryptography.x509.oid import AuthorityInformationAccessOID, ExtendedKeyUsageOID, NameOID
from lxml import etree
from peers import pki
from support import configured, succeeds
from vantrel2 import BinData, Cert

SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")
PARTS = {"CN": "common_name", "O": "organization_name", "C": "country_name", "OU": "organizational_unit_name"}


def load(der):
    cert = Cert()
    succeeds(cert, cert.LoadFromBinary(memoryview(der)))
    return cert


def b64(data):
    return base64.b64encode(data or b"").decode()


def system_roots():
    return [der for _, _, der in pem.unarmor(SYSTEM_BUNDLE.read_bytes(), multiple=True)]


def pkits_certificates():
    folder = resources.files("cryptography_vectors") / "x509/PKITS_data/certs"
    return [path.read_bytes() for path in folder.iterdir()]


def other_vectors():
    """The certificates of the x509 vectors beside PKITS, OCSP and requests, that asn1crypto can read in full."""
    folder, found = resources.files("cryptography_vectors") / "x509", []
    for path in sorted(Path(str(folder)).rglob("*")):
        if not path.is_file() or {"PKITS_data", "ocsp", "requests"} & set(path.parts):
            continue
        data = path.read_bytes()
        for der in [der for kind, _, der in pem.unarmor(data, multiple=True)] if pem.detect(data) else [data]:
            try:
                asn1.Certificate.load(der).native
            except (ValueError, KeyError, TypeError):
                Cert().LoadFromBinary(memoryview(der))  # whatever the answer, it must come back
                continue
            found.append(der)
    return found


def first_value(name, kind):
    return next((pair["value"].native for rdn in name.chosen for pair in rdn if pair["type"].native == kind), "")


@pytest.mark.parametrize("collection, least", [(system_roots, 100), (pkits_certificates, 100), (other_vectors, 90)])
def test_fields_agree_with_asn1crypto(collection, least):
    certificates = collection()
    assert len(certificates) > least
    for der in certificates:
        cert, peer = load(der), asn1.Certificate.load(der)
        fields = peer["tbs_certificate"]
        assert cert.SerialNumber == fields["serial_number"].contents.hex().upper()
        version = fields["version"].native  # "v1" to "v3", or the number when it is none of these
        assert cert.CertVersion == (int(version[1]) if isinstance(version, str) else version + 1)
        assert cert.Sha1Thumbprint == hashlib.sha1(der).hexdigest().upper()
        assert cert.SubjectKeyId == b64(peer.key_identifier)
        assert cert.AuthorityKeyId == b64(peer.authority_key_identifier)
        assert parsedate_to_datetime(cert.ValidFromStr) == peer.not_valid_before
        assert parsedate_to_datetime(cert.ValidToStr) == peer.not_valid_after
        assert cert.OcspUrl == next(iter(peer.ocsp_urls), "")
        assert cert.GetSpkiFingerprint("sha256", "base64") == b64(hashlib.sha256(peer.public_key.dump()).digest())
        assert cert.HashOf("issuerdn", "sha1", "hex") == peer.issuer.sha1.hex().upper()
        for part, kind in PARTS.items():
            assert getattr(cert, "Subject" + part) == first_value(peer.subject, kind)
            assert getattr(cert, "Issuer" + part) == first_value(peer.issuer, kind)


def test_every_system_root_verifies_itself():
    for der in system_roots():
        cert = load(der)
        assert cert.IsRoot and cert.VerifySignature(), cert.LastErrorText


@pytest.mark.parametrize("options, text", [
    ("", 'C=US, O="Acme, Inc.", OU=a+b=c, OID.1.2.3.4=odd, Title=Dr, CN=Zoë \U00010061'),
    ("dn_lowercase DN_NoSpaceAfterComma", 'c=US,o="Acme, Inc.",ou=a+b=c,OID.1.2.3.4=odd,Title=Dr,cn=Zoë \U00010061'),
])
def test_name_text(options, text):
    rdns = [
        [(NameOID.COUNTRY_NAME, "US")],
        [(NameOID.ORGANIZATION_NAME, "Acme, Inc.")],
        [(NameOID.ORGANIZATIONAL_UNIT_NAME, "a+b=c"), (NameOID.LOCALITY_NAME, "second of its set")],
        [(x509.ObjectIdentifier("1.2.3.4"), "odd")],
        [(NameOID.TITLE, "Dr")],
        [(NameOID.COMMON_NAME, "Zoë \U00010061")],
    ]
    name = x509.Name([x509.RelativeDistinguishedName(x509.NameAttribute(*pair) for pair in rdn) for rdn in rdns])
    cert = configured(load(pki.root(name).der), UncommonOptions=options)
    assert cert.SubjectDN == cert.IssuerDN == text
    assert (cert.SubjectL, cert.GetSubjectPart("1.2.3.4")) == ("second of its set", "odd")
    assert (cert.GetSubjectPart("cn"), cert.LastMethodSuccess) == ("", False)


def test_a_zero_hides_no_part_of_a_name():
    cert = load(pki.certify("bank.example\0.evil", hosts=["bank.example\0.evil"]).der)
    assert cert.SubjectCN == "bank.example\ufffd.evil"
    assert "bank.example\ufffd.evil" in cert.SubjectAlternativeName


def test_extensions():
    names = x509.SubjectAlternativeName([
        x509.DNSName("a.example"),
        x509.RFC822Name("a@example.com"),
        x509.DirectoryName(pki.root().cert.subject),
        x509.OtherName(x509.ObjectIdentifier("1.3.6.1.4.1.311.20.2.3"), b"\x0c\x04u<p>"),
        x509.UniformResourceIdentifier("https://example.com/?a&b"),
        x509.RFC822Name("b@example.com"),
    ])
    access = x509.AuthorityInformationAccess([
        x509.AccessDescription(AuthorityInformationAccessOID.CA_ISSUERS, x509.UniformResourceIdentifier("http://ca")),
        x509.AccessDescription(AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier("http://ocsp")),
    ])
    usage = x509.KeyUsage(True, False, True, False, False, False, False, False, False)
    private = x509.UnrecognizedExtension(x509.ObjectIdentifier("1.2.3"), b"plain text")
    ike = x509.ObjectIdentifier("1.3.6.1.5.5.7.3.17")  # begins like serverAuth
    purposes = [ExtendedKeyUsageOID.OCSP_SIGNING, ike, ExtendedKeyUsageOID.CLIENT_AUTH]
    cert = load(pki.certify("x", extensions=[names, access, usage, private], purposes=purposes, serial=256).der)

    listed = etree.fromstring(cert.SubjectAlternativeName.encode())
    assert [(node.tag, node.text) for node in listed] == [
        ("dnsName", "a.example"), ("rfc822Name", "a@example.com"), ("name", "u<p>"),
        ("uniformResourceIdentifier", "https://example.com/?a&b"), ("rfc822Name", "b@example.com")]
    assert listed[2].attrib == {"type": "oid", "oid": "1.3.6.1.4.1.311.20.2.3"}
    assert cert.Rfc822Name == "a@example.com,b@example.com"
    assert (cert.OcspUrl, cert.IntendedKeyUsage, cert.SerialDecimal) == ("http://ocsp", 0xA0, "256")
    assert cert.ExtendedKeyUsage == "clientAuth,OCSPSigning"
    assert cert.ForClientAuthentication and not (cert.ForServerAuthentication or cert.ForSecureEmail)
    assert cert.GetExtensionAsText("1.2.3") == "plain text"
    assert "<oid>1.3.6.1.5.5.7.3.17</oid>" in cert.GetExtensionAsXml("2.5.29.37")
    assert (cert.GetExtensionAsXml("1.2.4"), cert.LastMethodSuccess) == ("", False)


def test_a_purpose_cut_short_grants_nothing():
    longer = x509.ObjectIdentifier(ExtendedKeyUsageOID.SERVER_AUTH.dotted_string + ".1")
    der = pki.certify("x", purposes=[longer]).der
    content = bytes.fromhex("2b0601050507030101")
    assert der.count(content) == 1
    for ending, peer_reads in [(0x01, True), (0x81, False)]:
        changed = der.replace(content, content[:-1] + bytes([ending]))
        try:
            x509.load_der_x509_certificate(changed).extensions
            assert peer_reads
        except ValueError:
            assert not peer_reads
        cert = load(changed)
        assert not cert.ForServerAuthentication and cert.ExtendedKeyUsage == ""


@pytest.mark.parametrize("start, end, expired", [(1950, 9999, False), (2000, 2001, True), (2049, 2050, True)])
def test_validity(start, end, expired):
    cert = load(pki.certify("x", valid=(datetime.datetime(start, 1, 1), datetime.datetime(end, 12, 31))).der)
    assert cert.Expired == expired
    assert cert.ValidFromStr.endswith(f"01 Jan {start} 00:00:00 GMT")
    assert cert.ValidToStr.endswith(f"31 Dec {end} 00:00:00 GMT")
    assert cert.GetValidToDt().GetAsTimestamp(False) == f"{end}-12-31T00:00:00Z"


def test_exports(tmp_path):
    subject = pki.root()
    cert, data = load(subject.der), BinData()
    assert bytes(cert.ExportCertDer()) == subject.der
    assert cert.ExportCertPem() == subject.pem.replace("\n", "\r\n")
    assert cert.GetEncoded().split() == subject.pem.splitlines()[1:-1]
    assert configured(cert, UncommonOptions="base64certnocrlf").GetEncoded() == b64(subject.der)
    assert base64.b64decode(cert.X509PKIPathv1()) == b"\x30\x82" + len(subject.der).to_bytes(2, "big") + subject.der
    assert etree.fromstring(cert.ExportCertXml()).findtext("sequence/int") == cert.SerialNumber
    assert cert.ExportCertDerBd(data) and cert.ExportCertDerBd(data) and bytes(data.GetBinary()) == subject.der * 2

    pem_path, der_path = str(tmp_path / "a.pem"), tmp_path / "a.der"
    assert cert.SaveToFile(str(der_path)) and der_path.read_bytes() == subject.der
    der_path.unlink()
    assert cert.ExportCertPemFile(pem_path) and cert.PemFileToDerFile(pem_path, str(der_path))
    assert der_path.read_bytes() == subject.der
    assert not cert.PemFileToDerFile(str(der_path), str(tmp_path / "b.der")) and not (tmp_path / "b.der").exists()


def test_an_empty_object():
    cert = Cert()
    assert (cert.SubjectDN, cert.CertVersion, cert.Expired, cert.CheckRevoked()) == ("", 0, False, -1)
    assert cert.FindIssuer() is None and cert.GetCertChain() is None and cert.ExportPublicKey() is None
    assert not cert.VerifySignature() and "No certificate" in cert.LastErrorText
    assert abs(parsedate_to_datetime(cert.ValidToStr).timestamp() - datetime.datetime.now().timestamp()) < 600


def test_garbled_certificates_do_no_harm():
    der = pki.certify("x", hosts=["a.example"], email="a@example.com", purposes=[ExtendedKeyUsageOID.CLIENT_AUTH]).der
    readable = [name for name in dir(Cert) if not name.startswith("_") and not callable(getattr(Cert(), name))]
    cert = Cert()
    for at in range(len(der)):
        assert not cert.LoadFromBinary(memoryview(der[:at]))
        if cert.LoadFromBinary(memoryview(der[:at] + bytes([der[at] ^ 0x21]) + der[at + 1:])):
            for name in readable:
                getattr(cert, name)
