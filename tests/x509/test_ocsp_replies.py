"""What the OCSP reply reader tells of the published replies, judged by cryptography."""
import base64
import json

import pytest
from cryptography.exceptions import UnsupportedAlgorithm
from cryptography.x509 import ocsp
from peers.vectors import ROOT as VECTORS
from vantrel2 import BinData, Http, JsonObject

# cryptography refuses these three; what they give is in test_replies_that_cryptography_refuses.
REFUSED = {"resp-unknown-response-status.der", "resp-successful-no-response-bytes.der",
           "resp-response-type-unknown-oid.der"}
REPLIES = sorted(path for path in (VECTORS / "x509/ocsp").glob("*resp*.der") if path.name not in REFUSED)
HASH_OIDS = {"sha1": "1.3.14.3.2.26", "sha256": "2.16.840.1.101.3.4.2.1"}
STATUS = {ocsp.OCSPCertStatus.GOOD: 0, ocsp.OCSPCertStatus.REVOKED: 1, ocsp.OCSPCertStatus.UNKNOWN: 2}


def parsed(der):
    reply, description = BinData(), JsonObject()
    assert reply.AppendBinary(memoryview(der))
    return Http().ParseOcspReply(reply, description), json.loads(description.Emit())


def asn_time(moment):
    return moment.strftime("%Y%m%d%H%M%SZ") if moment else ""


def b64(data):
    return base64.b64encode(data).decode()


@pytest.mark.parametrize("path", REPLIES, ids=lambda path: path.name)
def test_replies_agree_with_cryptography(path):
    peer = ocsp.load_der_ocsp_response(path.read_bytes())
    status, found = parsed(path.read_bytes())
    assert found["responseStatus"] == peer.response_status.value
    if peer.response_status != ocsp.OCSPResponseStatus.SUCCESSFUL:
        assert status == (6 if peer.response_status == ocsp.OCSPResponseStatus.UNAUTHORIZED else -1)
        return
    response = found["response"]
    assert status == 0 and response["dateTime"] == asn_time(peer.produced_at)
    if peer.responder_key_hash:
        assert response["responderIdChoice"] == "KeyHash"
        assert response["responderKeyHash"] == b64(peer.responder_key_hash)
    else:
        assert response["responderIdChoice"] == "Name"
    assert len(response["cert"]) == len(list(peer.responses))
    for ours, theirs in zip(response["cert"], peer.responses):
        try:
            assert ours["hashOid"] == HASH_OIDS[theirs.hash_algorithm.name]
        except UnsupportedAlgorithm:
            assert "hashAlg" not in ours
        assert ours["issuerNameHash"] == b64(theirs.issuer_name_hash)
        assert ours["issuerKeyHash"] == b64(theirs.issuer_key_hash)
        assert int(ours["serialNumber"], 16) == theirs.serial_number
        assert ours["status"] == STATUS[theirs.certificate_status]
        assert (ours["thisUpdate"], ours["nextUpdate"]) == (asn_time(theirs.this_update), asn_time(theirs.next_update))
        assert ours.get("revocationTime", "") == asn_time(theirs.revocation_time)


def test_replies_that_cryptography_refuses():
    def read(name):
        return parsed((VECTORS / "x509/ocsp" / name).read_bytes())

    assert read("resp-unknown-response-status.der") == (-1, {"responseStatus": 7})
    assert read("resp-successful-no-response-bytes.der") == (-1, {"responseStatus": 0})
    # The body is read whatever type it claims to be.
    status, found = read("resp-response-type-unknown-oid.der")
    assert (status, found["responseTypeOid"], "responseTypeName" in found) == (0, "1.3.6.1.5.5.7.48.1.50000", False)


def test_replies_without_a_body():
    assert parsed(bytes.fromhex("3003 0a01 06")) == (6, {"responseStatus": 6})
    assert parsed(bytes.fromhex("3003 0a01 03")) == (-1, {"responseStatus": 3})
    assert parsed(bytes.fromhex("3004 0a02 0000"))[0] == -1
