"""XAdES: the values that the signer fills into a template, and time stamps over the signature value."""
import base64
import hashlib
import re

import pytest
import vantrel2
from lxml import etree

from peers import cms, web
from support import configured, fails, succeeds
from xmlsec import DS, XmlSec, person, signer, verifies

XADES = "http://uri.etsi.org/01903/v1.3.2#"
NS = {"ds": DS, "xades": XADES}
CERT = ('<xades:Cert><xades:CertDigest><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/>'
        '<ds:DigestValue/></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName/><ds:X509SerialNumber/>'
        '</xades:IssuerSerial></xades:Cert>')


def qualifying(unsigned=""):
    return (f'<xades:QualifyingProperties xmlns:xades="{XADES}" Target="#sig1"><xades:SignedProperties Id="sp1">'
            "<xades:SignedSignatureProperties><xades:SigningTime>to be generated</xades:SigningTime>"
            f"<xades:SigningCertificate>{CERT}{CERT}</xades:SigningCertificate></xades:SignedSignatureProperties>"
            f"</xades:SignedProperties>{unsigned}</xades:QualifyingProperties>")


def xades_signer(unsigned="", **properties):
    gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", SigId="sig1", KeyInfoType="X509Data", **properties)
    succeeds(gen, gen.SetX509Cert(person("rsa").load(), True))
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    gen.AddObject("xo", qualifying(unsigned), "", "")
    gen.AddObjectRef("sp1", "sha256", "EXCL_C14N", "", "http://uri.etsi.org/01903#SignedProperties")
    return gen


def sign(gen, document="<doc><a>data</a></doc>"):
    text = gen.CreateXmlDSig(document)
    assert gen.LastMethodSuccess, gen.LastErrorText
    return text


def test_the_template_gets_the_signing_values(tmp_path):
    gen = xades_signer(Behaviors="SigningTimeAdjust-3600")
    text = sign(gen)
    tree = etree.fromstring(text.encode())
    signing_time = tree.find(".//xades:SigningTime", NS).text
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", signing_time)
    identity = person("rsa")
    certs = tree.findall(".//xades:SigningCertificate/xades:Cert", NS)
    for cert, owner in zip(certs, identity.chain):
        digest = cert.find("xades:CertDigest/ds:DigestValue", NS).text
        assert digest == base64.b64encode(hashlib.sha256(owner.der).digest()).decode()
        assert cert.find("xades:IssuerSerial/ds:X509SerialNumber", NS).text == str(owner.cert.serial_number)
    assert certs[0].find("xades:IssuerSerial/ds:X509IssuerName", NS).text.startswith("CN=Signature Issuer")
    ok, log = XmlSec(tmp_path).verify(text, person("rsa"), (f"{XADES}:SignedProperties",))
    assert ok, log
    assert verifies(text)[0]


def test_reference_lists_and_revocation(tmp_path):
    unsigned = ("<xades:UnsignedProperties><xades:UnsignedSignatureProperties><xades:CompleteCertificateRefs>"
                '<xades:CertRefs><xades:Cert><xades:CertDigest><ds:DigestMethod Algorithm="http://www.w3.org/2001/04/'
                'xmlenc#sha256"/></xades:CertDigest></xades:Cert></xades:CertRefs></xades:CompleteCertificateRefs>'
                "<xades:CompleteRevocationRefs><xades:OCSPRefs><xades:OCSPRef/></xades:OCSPRefs>"
                "</xades:CompleteRevocationRefs></xades:UnsignedSignatureProperties></xades:UnsignedProperties>")
    gen = xades_signer(unsigned, UncommonOptions="NoXmlDsigOcsp", Behaviors="IssuerSerialHexLower")
    text = sign(gen)
    tree = etree.fromstring(text.encode())
    refs = tree.findall(".//xades:CertRefs/xades:Cert", NS)
    issuers = person("rsa").chain[1:]
    assert len(refs) == len(issuers)
    for ref, issuer in zip(refs, issuers):
        assert ref.find("xades:CertDigest/DigestValue", NS).text == base64.b64encode(hashlib.sha256(issuer.der).digest()).decode()
        serial = ref.find("xades:IssuerSerial/X509SerialNumber", NS).text
        assert serial == serial.lower() and int(serial, 16) == issuer.cert.serial_number
    assert tree.find(".//xades:OCSPRefs/xades:OCSPRef", NS) is not None
    assert verifies(text)[0]


@pytest.fixture
def authority(tmp_path):
    openssl = cms.OpenSslCms(tmp_path)
    with web.Server(lambda request: web.reply(body=openssl.timestamp_reply(request.body))) as server:
        yield server


def settings(server):
    json = vantrel2.JsonObject()
    json.Load(f'{{"timestampToken": {{"tsaUrl": "{server.url("/tsa")}", "requestTsaCert": true}}}}')
    return json


def checked(text):
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(text)
    dsig.UncommonOptions = "VerifyEncapsulatedTimeStamp"
    return dsig.VerifySignature(True), dsig.LastErrorText


def test_a_time_stamp_added_to_a_signature(authority, tmp_path):
    cases = [
        # The container that the time stamp goes into, and what gets it.
        (xades_signer(), "</xades:SignedProperties><xades:UnsignedProperties><xades:UnsignedSignatureProperties>"
                         "<xades:SignatureTimeStamp"),
        (signer("rsa", SigLocation="doc"), "</ds:KeyInfo><ds:Object Id=\"signature-object-"),
        (signer("rsa", SigLocation="doc", SigNamespacePrefix=""), "</KeyInfo><Object Id=\"signature-object-"),
    ]
    for gen, inserted in cases:
        if not gen.SigId:
            gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
        signed = sign(gen)
        dsig = vantrel2.XmlDSig()
        dsig.LoadSignature(signed)
        assert not dsig.HasEncapsulatedTimeStamp()
        out = vantrel2.StringBuilder()
        assert dsig.AddEncapsulatedTimeStamp(settings(authority), out), dsig.LastErrorText
        stamped = out.GetAsString()
        assert inserted in stamped, stamped
        assert 'SignatureValue Id="signature-value-' in stamped
        ok, log = checked(stamped)
        assert ok, log
        again = vantrel2.XmlDSig()
        again.LoadSignature(stamped)
        assert again.HasEncapsulatedTimeStamp()
        fails(again, again.AddEncapsulatedTimeStamp(settings(authority), out), "Already has an EncapsulatedTimeStamp.")
        # The stamp is over the signature value: a changed value no longer matches it.
        value = re.search(r"SignatureValue Id=\"[^\"]+\">(.{8})", stamped).group(1)
        assert not checked(stamped.replace(value, value[::-1], 1))[0]


def test_the_signer_time_stamps_through_the_caller_s_http(authority):
    unsigned = ("<xades:UnsignedProperties><xades:UnsignedSignatureProperties><xades:SignatureTimeStamp>"
                "<xades:EncapsulatedTimeStamp/></xades:SignatureTimeStamp></xades:UnsignedSignatureProperties>"
                "</xades:UnsignedProperties>")
    gen = xades_signer(unsigned)
    gen.SetTsa(settings(authority))
    http = configured(vantrel2.Http(), UserAgent="caller's own")
    gen.SetHttpObj(http)
    text = sign(gen)
    assert authority.last.headers["User-Agent"] == "caller's own"
    assert text.count("<xades:SignatureTimeStamp") == 1 and "<xades:EncapsulatedTimeStamp Encoding=" in text
    ok, log = checked(text)
    assert ok, log
    # Without an EncapsulatedTimeStamp in it, the template asks for no time stamp.
    gen = xades_signer(unsigned.replace("<xades:EncapsulatedTimeStamp/>", ""))
    text = sign(gen)
    assert "<xades:SignatureTimeStamp/>" in text or "<xades:SignatureTimeStamp></xades:SignatureTimeStamp>" in text


def stamp(signed, authority):
    dsig = vantrel2.XmlDSig()
    dsig.LoadSignature(signed)
    out = vantrel2.StringBuilder()
    assert dsig.AddEncapsulatedTimeStamp(settings(authority), out), dsig.LastErrorText
    return out.GetAsString()


def test_a_time_stamp_leaves_signed_objects_alone(authority, tmp_path):
    # An empty container is opened for it.
    gen = xades_signer("<xades:UnsignedProperties/>")
    stamped = stamp(sign(gen), authority)
    assert "<xades:UnsignedProperties><xades:UnsignedSignatureProperties><xades:SignatureTimeStamp" in stamped
    assert "<xades:UnsignedProperties/>" not in stamped
    assert checked(stamped)[0]
    # An Object that a reference signs gets nothing inside; a new Object follows it.
    gen = signer("rsa")
    gen.AddObject("obj", "<data>inside</data>", "", "")
    gen.AddObjectRef("obj", "sha256", "EXCL_C14N", "", "")
    stamped = stamp(sign(gen, ""), authority)
    assert '</ds:KeyInfo><ds:Object Id="signature-object-' in stamped
    assert '<ds:Object Id="obj"><data>inside</data></ds:Object></ds:Signature>' in stamped
    ok, log = checked(stamped)
    assert ok, log
    assert XmlSec(tmp_path).verify(stamped, "rsa", (f"{DS}:Object",))[0]


REVOCATION = ("<xades:UnsignedProperties><xades:UnsignedSignatureProperties><xades:CompleteRevocationRefs>"
              '<xades:CRLRefs><xades:CRLRef><xades:DigestAlgAndValue><ds:DigestMethod Algorithm="http://www.w3.org/'
              '2001/04/xmlenc#sha256"/></xades:DigestAlgAndValue></xades:CRLRef></xades:CRLRefs><xades:OCSPRefs/>'
              "</xades:CompleteRevocationRefs></xades:UnsignedSignatureProperties></xades:UnsignedProperties>")


def revocation_identity(issuer, crl_urls, ocsp_url):
    from cryptography import x509
    from cryptography.x509.oid import AuthorityInformationAccessOID
    points = x509.CRLDistributionPoints([x509.DistributionPoint([x509.UniformResourceIdentifier(url)], None, None, None)
                                         for url in crl_urls])
    access = x509.AuthorityInformationAccess([x509.AccessDescription(AuthorityInformationAccessOID.OCSP,
                                                                     x509.UniformResourceIdentifier(ocsp_url))])
    return issuer.issue("Revocable", key="rsa", extensions=[points, access])


def crl_of(issuer):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.serialization import Encoding
    from peers import pki
    revoked = x509.RevokedCertificateBuilder().serial_number(7).revocation_date(pki.days_from_now(-1)).build()
    builder = (x509.CertificateRevocationListBuilder().issuer_name(issuer.cert.subject)
               .last_update(pki.days_from_now(-1)).next_update(pki.days_from_now(7)).add_revoked_certificate(revoked)
               .add_extension(x509.CRLNumber(42), critical=False))
    return builder.sign(issuer.key, hashes.SHA256()).public_bytes(Encoding.DER)


def ocsp_good(subject):
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.serialization import Encoding
    from cryptography.x509 import ocsp
    from peers import pki
    builder = ocsp.OCSPResponseBuilder().add_response(subject.cert, subject.issuer.cert, hashes.SHA1(),
                                                      ocsp.OCSPCertStatus.GOOD, pki.days_from_now(-1),
                                                      pki.days_from_now(1), None, None)
    builder = builder.responder_id(ocsp.OCSPResponderEncoding.HASH, subject.issuer.cert)
    return builder.sign(subject.issuer.key, hashes.SHA256()).public_bytes(Encoding.DER)


def test_revocation_references():
    from peers import pki
    issuer = pki.root("Revocation Root").issue_ca("Revocation CA")
    crl = crl_of(issuer)
    answers = {}
    with web.Server(lambda request: web.reply(body=answers[request.target])) as server:
        for urls, filled in ([server.url("/ca.crl")], True), (["ldap://directory/ca", server.url("/ca.crl")], False):
            identity = revocation_identity(issuer, urls, server.url("/ocsp"))
            answers.update({"/ca.crl": crl, "/ocsp": ocsp_good(identity)})
            gen = configured(vantrel2.XmlDSigGen(), SigLocation="doc", SigId="sig1", KeyInfoType="X509Data")
            succeeds(gen, gen.SetX509Cert(identity.load(), True))
            gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
            gen.AddObject("xo", qualifying(REVOCATION), "", "")
            gen.AddObjectRef("sp1", "sha256", "EXCL_C14N", "", "")
            text = sign(gen)
            tree = etree.fromstring(text.encode())
            refs = tree.findall(".//xades:CRLRefs/xades:CRLRef", NS)
            if filled:
                assert len(refs) == 1
                assert refs[0].find("xades:DigestAlgAndValue/DigestValue", NS).text == base64.b64encode(
                    hashlib.sha256(crl).digest()).decode()
                assert refs[0].find("xades:CRLIdentifier/xades:Number", NS).text == "42"
                assert "CN=Revocation CA" in refs[0].find("xades:CRLIdentifier/xades:Issuer", NS).text
            else:
                assert refs == [] and "Non-HTTP CRL distribution point" in gen.LastErrorText
            assert "OCSP reply indicates certificate status is Good." in gen.LastErrorText
            assert tree.find(".//xades:OCSPRefs", NS) is not None
            assert verifies(text)[0]
        assert [request.target for request in server.requests].count("/ocsp") == 2


def qualifying_as(prefix, signed_properties=""):
    return (f'<{prefix}:QualifyingProperties xmlns:{prefix}="{XADES}" Target="#sig1">'
            f'<{prefix}:SignedProperties Id="sp1">{signed_properties}</{prefix}:SignedProperties>'
            f"</{prefix}:QualifyingProperties>")


@pytest.mark.parametrize("objects, references, inserted, properties", [
    # The properties lie in an Object that is signed whole: a new Object declares its own prefix.
    ([("xo", qualifying_as("xa"))], ["xo"], '</ds:KeyInfo><ds:Object Id="signature-object-', 2),
    # A signed Object before the XAdES one does not keep the stamp out of the XAdES one.
    ([("obj", "<data>inside</data>"), ("xo", qualifying_as("xa", "<xa:SigningTime/>"))], ["obj", "sp1"],
     "</xa:SignedProperties><xa:UnsignedProperties><xa:UnsignedSignatureProperties><xa:SignatureTimeStamp", 1),
    # An Object that nothing signs takes the properties.
    ([("note", "<data>free</data>")], [], '<ds:Object Id="note"><xades:QualifyingProperties xmlns:xades=', 1),
])
def test_a_time_stamp_goes_where_nothing_signed_changes(authority, tmp_path, objects, references, inserted,
                                                        properties):
    gen = signer("rsa", SigLocation="doc", SigId="sig1")
    gen.AddSameDocRef("", "sha256", "EXCL_C14N", "", "")
    for object_id, content in objects:
        gen.AddObject(object_id, content, "", "")
    for reference in references:
        gen.AddObjectRef(reference, "sha256", "EXCL_C14N", "", "")
    stamped = stamp(sign(gen), authority)
    assert inserted in stamped, stamped
    assert stamped.count("QualifyingProperties ") == properties
    etree.fromstring(stamped.encode())
    ok, log = checked(stamped)
    assert ok, log
    ok, log = XmlSec(tmp_path).verify(stamped, "rsa", (f"{DS}:Object", f"{XADES}:SignedProperties"))
    assert ok, log
