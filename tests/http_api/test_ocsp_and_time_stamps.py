"""OCSP and time stamps through Http, with `openssl ocsp`, `openssl ts` and `cryptography` as the responders."""
import base64
import functools
import hashlib
import json
import threading
import time

import pytest
from asn1crypto import cms as asn1_cms, tsp
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.serialization import Encoding
from cryptography.x509 import ocsp
from cryptography.x509.oid import AuthorityInformationAccessOID, ExtendedKeyUsageOID

import vantrel2
from peers import cms, pki, tls, web
from peers.tcp import free_port
from support import bin_data, configured, fails, run, succeeds

DIGEST = hashlib.sha256(b"stamp me").digest()
DIGEST64 = base64.b64encode(DIGEST).decode()


@functools.cache
def issuer(key="p256"):
    return pki.root().issue_ca(key=pki.shared_key(key))


def server_identity(responder, by):
    access = x509.AccessDescription(AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier(responder.url("/ocsp")))
    return by.issue("localhost", hosts=["localhost"], serial=0x80F1, extensions=[x509.AuthorityInformationAccess([access])])


def check(identity):
    http = vantrel2.Http()
    http.AuthToken = "not for the responder"
    with tls.Server(tls.echo, tls.server_context(identity)) as server:
        return http.OcspCheck("https://localhost/ignored", server.port), http.LastErrorText


def reply_about(subject, signer=None, days=(-1, 1), nonce=None, status=ocsp.OCSPCertStatus.GOOD):
    signer = signer or subject.issuer
    revocation = (pki.days_from_now(-2), x509.ReasonFlags.key_compromise) if status == ocsp.OCSPCertStatus.REVOKED else (None, None)
    builder = ocsp.OCSPResponseBuilder().add_response(subject.cert, subject.issuer.cert, hashes.SHA1(), status, *map(pki.days_from_now, days), *revocation)
    builder = builder.responder_id(ocsp.OCSPResponderEncoding.HASH, signer.cert).certificates([signer.cert])
    if nonce:
        builder = builder.add_extension(x509.OCSPNonce(nonce), critical=False)
    return builder.sign(signer.key, hashes.SHA256()).public_bytes(Encoding.DER)


@pytest.mark.parametrize("key, index_line, status", [
    ("rsa", "V\t491231000000Z\t\t80F1", 0), ("p256", "R\t491231000000Z\t200101000000Z\t80F1", 1), ("p256", "V\t491231000000Z\t\t01", 2)])
def test_ocsp_check_with_openssl(tmp_path, key, index_line, status):
    (tmp_path / "index").write_text(index_line + "\tunknown\t/CN=localhost\n")
    authority = issuer(key).write(tmp_path / "ca.pem", chain=False)

    def respond(request):
        assert request.headers["Content-Type"] == "application/ocsp-request" and "Authorization" not in request.headers
        return web.reply(500, run("openssl", "ocsp", "-index", tmp_path / "index", "-CA", authority, "-rsigner", authority, "-ndays", 1,
                                  "-reqin", "-", "-respout", "-", stdin=request.body))

    with web.Server(respond) as responder:
        result, log = check(server_identity(responder, issuer(key)))
    assert result == status, log


OCSP_SIGNING = [ExtendedKeyUsageOID.OCSP_SIGNING]


@pytest.mark.parametrize("make_reply, complaint", [
    (lambda site: reply_about(site, issuer().issue(purposes=OCSP_SIGNING)), None),
    (lambda site: reply_about(site, site), "signed neither"),
    (lambda site: reply_about(site, pki.root().issue(purposes=OCSP_SIGNING)), "signed neither"),
    (lambda site: reply_about(site, issuer().issue(purposes=OCSP_SIGNING, valid=(-9, -1))), "signed neither"),
    (lambda site: reply_about(issuer().issue()), "about another certificate"),
    (lambda site: reply_about(site, days=(-9, -1)), "out of date"),
    (lambda site: reply_about(site, days=(1, 9)), "not valid yet"),
    (lambda site: reply_about(site, nonce=bytes(16)), "nonce of another request"),
    (lambda site: b"<html>", "Invalid OCSP reply"),
    (lambda site: bytes.fromhex("30030a0106"), "Cert status not found in the OCSP reply."),
], ids=range(10))
def test_ocsp_check_believes_only_a_sound_reply(make_reply, complaint):
    with web.Server() as responder:
        site = server_identity(responder, issuer())
        responder.answers = [web.reply(body=make_reply(site))]
        result, log = check(site)
    assert result == (-1 if complaint else 0) and (complaint or "Success.") in log, log


def test_a_server_cannot_bring_an_issuer_of_its_own():
    with web.Server() as responder:
        site = server_identity(responder, issuer())
        key_id = issuer().cert.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value
        site.issuer = pki.root(issuer().cert.subject, key_ids=False, extensions=[key_id])
        responder.answers = [web.reply(body=reply_about(site))]
        result, log = check(site)
    assert result == -1 and "The issuer has not signed" in log, log
    assert "Cert has no OCSP URL." in check(tls.localhost())[1]


def test_ocsp_messages():
    http, details, request = vantrel2.Http(), vantrel2.JsonObject(), bin_data(b"old")
    cert_id = {"hashAlg": "SHA-256", "issuerNameHash": DIGEST64, "issuerKeyHash": DIGEST64, "serialNumber": "80F1"}
    details.Load(json.dumps({"request": [{"cert": cert_id}]}))
    succeeds(http, http.CreateOcspRequest(details, request))
    text = run("openssl", "ocsp", "-reqin", "-", "-req_text", stdin=bytes(request.GetBinary())).decode()
    assert "sha256" in text and "Serial Number: 80F1" in text and DIGEST.hex().upper() in text
    assert ocsp.load_der_ocsp_request(bytes(request.GetBinary())).serial_number == 0x80F1

    revoked = reply_about(issuer().issue(serial=5), status=ocsp.OCSPCertStatus.REVOKED)
    assert http.ParseOcspReply(bin_data(revoked), details) == 0
    described = json.loads(details.Emit())
    assert "request" not in described and described["response"]["cert"][0]["status"] == 1
    assert http.ParseOcspReply(bin_data(revoked[:-9]), details) == -1
    details.Load('{"request": [{"cert": {}}]}')
    fails(http, http.CreateOcspRequest(details, request), "Invalid JSON.")


def test_the_certificate_of_an_untrusted_server():
    http = configured(vantrel2.Http(), RequireSslCertVerify=True)
    with tls.Server(tls.echo, tls.server_context()) as server:
        cert = succeeds(http, http.GetServerSslCert("localhost", server.port))
    assert cert.ExportCertDer() == tls.localhost().der and cert.FindIssuer().ExportCertDer() == tls.localhost().issuer.der
    assert http.RequireSslCertVerify
    fails(http, http.GetServerSslCert("127.0.0.1", free_port()))
    assert http.ConnectFailReason != 0


def time_stamp(folder, algorithm="sha256", policy="", with_cert=True):
    http, request = vantrel2.Http(), bin_data(b"old")
    succeeds(http, http.CreateTimestampRequest(algorithm, DIGEST64, policy, True, with_cert, request))
    chain = cms.authority().write(folder / "chain.pem", key=False)
    return cms.OpenSslCms(folder).timestamp_reply(bytes(request.GetBinary()), "-chain", chain)


def verdict(reply, identity):
    return vantrel2.Http().VerifyTimestampReply(bin_data(reply), identity.load(key=False, chain=False) if identity else vantrel2.Cert())


def test_a_time_stamp_must_come_from_the_named_authority(tmp_path):
    reply, stamper = time_stamp(tmp_path, policy=" 1.2.3.5 "), cms.time_stamper()
    info = tsp.TimeStampResp.load(reply)["time_stamp_token"]["content"]["encap_content_info"]["content"].native
    assert (info["message_imprint"]["hashed_message"], info["policy"], bool(info["nonce"])) == (DIGEST, "1.2.3.5", True)
    assert [verdict(reply, named) for named in (*stamper.chain, None)] == [0, 0, 0, 0]
    assert [verdict(reply, named) for named in (cms.person(), pki.root("CMS Root"))] == [-2, -2]
    assert [verdict(bad, stamper) for bad in (reply.replace(DIGEST, bytes(32)), b"<html>")] == [-2, -1]
    bare = time_stamp(tmp_path, with_cert=False)
    assert (verdict(bare, stamper), verdict(bare, None)) == (0, -2)


def test_a_refused_time_stamp(tmp_path):
    http = vantrel2.Http()
    assert http.VerifyTimestampReply(bin_data(time_stamp(tmp_path, policy="1.9")), vantrel2.Cert()) == 2
    assert http.LastJsonData().StringOf("timestampReply.pkiStatus.meaning") == "rejection"


def test_signers_reach_the_time_stamp_authority(tmp_path):
    openssl = cms.OpenSslCms(tmp_path)
    with web.Server(lambda request: web.reply(body=openssl.timestamp_reply(request.body))) as authority:
        options = {"enabled": True, "tsaUrl": authority.url("/tsa"), "requestTsaCert": True, "addNonce": True, "tsaUsername": "u", "tsaPassword": "p"}
        attributes = json.dumps({"contentType": 1, "messageDigest": 1, "timestampToken": options})
        signer = configured(vantrel2.Ravar2(), SigningAttributes=attributes, HashAlgorithm="sha256")
        succeeds(signer, signer.SetSigningCert(cms.person().load()))
        signature = asn1_cms.ContentInfo.load(bytes(succeeds(signer, signer.SignBytes(memoryview(b"text")))))
        assert signature["content"]["signer_infos"][0]["unsigned_attrs"][0]["type"].native == "signature_time_stamp_token"
        assert authority.last.headers["Content-Type"] == "application/timestamp-query"

        http = configured(vantrel2.Http(), UserAgent="mine", BasicAuth=True, Login="own", Password="kept")
        signer.SetTsaHttpObj(http)
        succeeds(signer, signer.SignBytes(memoryview(b"text")))
        assert (authority.last.headers["User-Agent"], authority.last.headers["Authorization"]) == ("mine", "Basic dTpw")
        assert (http.Login, http.Password) == ("own", "kept")


def test_a_call_that_names_a_signer_and_its_client_waits_while_the_signer_works(tmp_path):
    """Each signer hashes a large text, then asks its authority through its client; meanwhile another thread gives it
    the same client again. That call waits for both objects, so it must not hold one while it waits for the other."""
    openssl = cms.OpenSslCms(tmp_path)
    options = {"enabled": True, "tsaUrl": "", "requestTsaCert": True}
    text = memoryview(bytes(256 << 20))
    with web.Server(lambda request: web.reply(body=openssl.timestamp_reply(request.body))) as authority:
        options["tsaUrl"] = authority.url("/tsa")
        attributes = json.dumps({"contentType": 1, "messageDigest": 1, "timestampToken": options})
        pairs = []
        # Made in both orders, so that the call locks the client first for some pairs (locks go in address order).
        for number in range(8):
            http = vantrel2.Http() if number % 2 else None
            signer = configured(vantrel2.Ravar2(), SigningAttributes=attributes, HashAlgorithm="sha256")
            succeeds(signer, signer.SetSigningCert(cms.person().load()))
            http = http or vantrel2.Http()
            signer.SetTsaHttpObj(http)
            pairs.append((signer, http))
        signatures = []
        signing = [threading.Thread(target=lambda signer=signer: signatures.append(signer.SignBytes(text)), daemon=True)
                   for signer, _ in pairs]
        giving = [threading.Thread(target=signer.SetTsaHttpObj, args=(http,), daemon=True) for signer, http in pairs]
        for thread in signing:
            thread.start()
        time.sleep(0.01)
        for thread in giving:
            thread.start()
        deadline = time.monotonic() + 60
        for thread in signing + giving:
            thread.join(max(0, deadline - time.monotonic()))
        assert not any(thread.is_alive() for thread in signing + giving)
        assert len(signatures) == len(pairs) and all(signatures)


def test_a_named_authority_speaks_only_through_a_time_stamping_key(tmp_path):
    reply, openssl = time_stamp(tmp_path), cms.OpenSslCms(tmp_path)
    info = tsp.TimeStampResp.load(reply)["time_stamp_token"]["content"]["encap_content_info"]["content"].contents
    token = openssl.sign(info, cms.person(), "-nodetach", "-econtent_type", "1.2.840.113549.1.9.16.1.4")
    forged = tsp.TimeStampResp({"status": {"status": "granted"},
                                "time_stamp_token": asn1_cms.ContentInfo.load(token)}).dump()
    assert [verdict(stamp, cms.authority()) for stamp in (reply, forged)] == [0, -2]
    assert verdict(forged, None) == 0


def altered(request, field, value):
    asked = tsp.TimeStampReq.load(request)
    if field == "hashed_message":
        asked["message_imprint"]["hashed_message"] = value
    else:
        asked[field] = value
    return asked.dump(force=True)


@pytest.mark.parametrize("policy, field, value, complaint", [
    ("", None, None, None),
    ("1.2.3.4", "req_policy", None, None),
    ("1.2.3.5", "req_policy", None, "not under the policy of the request"),
    ("", "hashed_message", bytes(32), "for other data"),
    ("", "nonce", 7, "does not carry the nonce of the request"),
])
def test_a_signer_takes_only_a_token_for_its_request(tmp_path, policy, field, value, complaint):
    openssl = cms.OpenSslCms(tmp_path)

    def answer(request):
        body = altered(request.body, field, value) if field else request.body
        return web.reply(body=openssl.timestamp_reply(body))

    with web.Server(answer) as authority:
        options = {"enabled": True, "tsaUrl": authority.url("/tsa"), "requestTsaCert": True, "addNonce": True,
                   "policyOid": policy}
        attributes = json.dumps({"contentType": 1, "messageDigest": 1, "timestampToken": options})
        signer = configured(vantrel2.Ravar2(), SigningAttributes=attributes, HashAlgorithm="sha256")
        succeeds(signer, signer.SetSigningCert(cms.person().load()))
        if complaint:
            fails(signer, signer.SignBytes(memoryview(b"text")), complaint)
        else:
            succeeds(signer, signer.SignBytes(memoryview(b"text")))
