"""Signing with a time stamp from `openssl ts`, and with OCSP responses for long-term validation."""
import json

import pytest
import vantrel2
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.serialization import Encoding
from cryptography.x509 import ocsp
from cryptography.x509.oid import AuthorityInformationAccessOID
from pdf_tools import loaded, options, pdfsig, qpdf_check, sign, verified
from peers import cms, pki, web
from support import fails, succeeds


def test_a_time_stamped_signature_has_no_signing_time_of_its_own(tmp_path, document):
    openssl = cms.OpenSslCms(tmp_path)
    with web.Server(lambda request: web.reply(body=openssl.timestamp_reply(request.body))) as stamper:
        target = tmp_path / "stamped.pdf"
        pdf = sign(document, target, timestampToken__enabled=True, timestampToken__tsaUrl=stamper.url("/tsa"),
                   timestampToken__requestTsaCert=True)
        assert "dummySigSize" in pdf.LastErrorText
    data = target.read_bytes()
    assert b"/M(" not in data
    assert pdfsig(target)[0] == ["Signature is Valid."]
    qpdf_check(target)
    report = vantrel2.JsonObject()
    checker = loaded(target)
    succeeds(checker, checker.VerifySignature(0, report))


def ocsp_reply(subject, status):
    revocation = (pki.days_from_now(-2), x509.ReasonFlags.key_compromise) if status == ocsp.OCSPCertStatus.REVOKED else (None, None)
    builder = ocsp.OCSPResponseBuilder().add_response(subject.cert, subject.issuer.cert, hashes.SHA1(), status,
                                                      pki.days_from_now(-1), pki.days_from_now(1), *revocation)
    builder = builder.responder_id(ocsp.OCSPResponderEncoding.HASH, subject.issuer.cert).certificates([subject.issuer.cert])
    return builder.sign(subject.issuer.key, hashes.SHA256()).public_bytes(Encoding.DER)


@pytest.mark.parametrize("status", [ocsp.OCSPCertStatus.GOOD, ocsp.OCSPCertStatus.REVOKED])
def test_long_term_validation_asks_the_responder(tmp_path, document, status):
    issuer = pki.root("LTV Root").issue_ca("LTV Issuer", key=pki.shared_key("rsa"))
    holder = {}
    with web.Server(lambda request: web.reply(body=ocsp_reply(holder["signer"], status))) as responder:
        access = x509.AccessDescription(AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier(responder.url("/ocsp")))
        holder["signer"] = issuer.issue("LTV Signer", key="rsa", extensions=[x509.AuthorityInformationAccess([access])])
        pdf = loaded(document)
        succeeds(pdf, pdf.SetSigningCert(holder["signer"].load()))
        pdf.SetHttpObj(vantrel2.Http())
        target = tmp_path / "ltv.pdf"
        if status == ocsp.OCSPCertStatus.REVOKED:
            fails(pdf, pdf.SignPdf(options(ltvOcsp=True), str(target)), "OCSP check(s) failed.")
            assert not target.exists()
            return
        succeeds(pdf, pdf.SignPdf(options(ltvOcsp=True), str(target)))
        assert "Allocating 14.4K for signature..." in pdf.LastErrorText
        assert pdfsig(target)[0] == ["Signature is Valid."]
        again = tmp_path / "again.pdf"
        second = loaded(target)
        succeeds(second, second.SetSigningCert(holder["signer"].load()))
        second.SetHttpObj(vantrel2.Http())
        succeeds(second, second.SignPdf(options(ltvOcsp=True), str(again)))
    qpdf_check(again)
    assert verified(again) == [True, True]
    report = vantrel2.JsonObject()
    store = loaded(again)
    succeeds(store, store.GetDss(report))
    found = json.loads(report.Emit())
    assert found["/OCSPs"] and found["/OCSPs"][0]["response"]["cert"][0]["status"] == 0
