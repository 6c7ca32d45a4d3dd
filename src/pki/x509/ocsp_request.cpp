/*
 * Asks an OCSP responder about a certificate. A certificate and its issuer are first turned into a
 * JSON description, which is then encoded as a DER request, so a caller can also write a
 * description of its own that asks about several certificates. doOcspCheck runs the whole path: it
 * finds the issuer, describes, encodes, posts and hands back the raw bytes of the answer. The
 * output buffers are cleared at the start, so a failed call leaves them empty.
 */
#include "asn1/asn_xml.h"
#include "asn1/der_writer.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "json/json_object.h"
#include "pki/x509/http_fetcher.h"
#include "pki/x509/ocsp.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

constexpr std::string_view kAcceptableResponsesOid = "1.3.6.1.5.5.7.48.1.4";
constexpr size_t kNonceBytes = 16;

struct CertId {
    // A view, so the OID text has to outlive the struct.
    std::string_view hashOid;
    DataBuffer issuerNameHash;
    DataBuffer issuerKeyHash;
    DataBuffer serialNumber;
};

std::optional<CertId> readCertId(const JsonObject& description, int index, LogBase& log) {
    const std::string prefix = "request[" + std::to_string(index) + "].cert.";
    const auto member = [&](const char* name) { return description.stringOfPath(prefix + name).value_or(""); };
    for (const char* required : {"issuerNameHash", "issuerKeyHash", "serialNumber"}) {
        if (member(required).empty()) return log.fail(std::string("No request[i].cert.") + required);
    }
    std::string serial = member("serialNumber");
    // Bytes need pairs of hex digits: "5a1" becomes "05a1" and decodes to the two bytes 05 a1.
    prependZeroIfOdd(serial);
    const std::string_view hashOid = _vnHash::hashIdToOidText(_vnHash::hashId(member("hashAlg")));
    // A hashAlg that yields no OID counts as SHA-1. The hashes are taken as the description gives
    // them, so they must have been made with the algorithm written here.
    return CertId{hashOid.empty() ? _vnHash::hashIdToOidText(HashId::Sha1) : hashOid,
                  decodeBase64(member("issuerNameHash")), decodeBase64(member("issuerKeyHash")), fromHex(serial)};
}

void writeRequest(DerWriter& out, const CertId& id) {
    out.sequence([&] {
        out.sequence([&] {
            out.algorithm(id.hashOid, DerWriter::kNullParameters);
            out.octetString(id.issuerNameHash);
            out.octetString(id.issuerKeyHash);
            // DER integers are signed: a serial number starting with byte 80 would read as
            // negative without a zero byte before it, so it is written as unsigned.
            out.unsignedInteger(id.serialNumber);
        });
    });
}

void writeExtensions(DerWriter& out, const std::string& nonce, LogBase& log) {
    out.sequence([&] {
        out.oid(kAcceptableResponsesOid);
        // An extension's value is an octet string that itself holds DER, here a list with the
        // basic response type as its one entry.
        out.element(asn::kOctetString, [&] { out.sequence([&] { out.oid(kOcspBasicOid); }); });
    });
    if (nonce.empty()) return;
    log.LogData("ocspNonce", nonce);
    out.sequence([&] {
        out.oid(kOcspNonceOid);
        out.octetString(decodeBase64(nonce));
    });
}

}  // namespace

// The name hash comes from the issuer field of the certificate, the key hash from the issuer's own
// certificate. Each call draws a new nonce, so a reply can only be matched against the very
// description its request was made from.
JsonObject describeOcspRequest(const VantrelX509& certificate, const VantrelX509& issuer) {
    const auto sha1 = [](ByteView bytes) { return toBase64(_vnHash::hashBytes(bytes, HashId::Sha1)); };
    JsonObject description;
    description.resetToEmpty();
    description.updateString("extensions.ocspNonce", toBase64(VantrelRand::randomBytes(kNonceBytes)));
    description.updateString("request[0].cert.hashAlg", "sha1");
    description.updateString("request[0].cert.issuerNameHash", sha1(certificate.issuerDer()));
    description.updateString("request[0].cert.issuerKeyHash", sha1(issuer.publicKeyBits()));
    description.updateString("request[0].cert.serialNumber", certificate.getSerialNumber());
    return description;
}

bool createOcspRequest(const JsonObject& description, DataBuffer& der, LogBase& log) {
    LogContextExitor context(log, "createOcspRequest");
    der.clear();
    // A negative size counts as zero. The request list is then left out, but the extensions are
    // still written.
    const int count = std::max(description.sizeOfArrayPath("request"), 0);
    log.LogDataLong("numRequests", count);
    // The entries are collected in a writer of their own, to be wrapped as one list once every
    // description has proved readable.
    DerWriter requests;
    for (int i = 0; i < count; ++i) {
        const std::optional<CertId> id = readCertId(description, i, log);
        if (!id) return log.fail("Invalid JSON.");
        writeRequest(requests, *id);
    }

    const std::string nonce = description.stringOfPath("extensions.ocspNonce").value_or("");
    DerWriter out;
    out.sequence([&] {
        out.sequence([&] {
            // The version is v1, the default, which DER leaves out.
            if (count > 0) out.primitive(asn::kSequence, requests.bytes());
            out.context(2, [&] { out.sequence([&] { writeExtensions(out, nonce, log); }); });
        });
    });
    der.assign(out.bytes());
    if (std::string xml; log.verbose() && der_to_xml(der, {}, xml, log)) log.LogData("sbXml", xml);
    return true;
}

bool doOcspCheck(const Ref<Certificate>& certificate, HttpFetcher& http, std::string_view url, SystemCerts& finder,
                 DataBuffer& reply, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "doOcspCheck");
    // Cleared before the first check, so that no earlier answer survives a failure.
    reply.clear();
    log.LogData("ocspUrl", url);
    log.LogData("certificateDN", certificate->getSubjectDN(log));
    const Ref<Certificate> issuer = finder.findIssuerCertificate(certificate, log);
    if (!issuer) return log.fail("Failed to find issuer this->");
    if (certificate->serialBytes().empty()) return log.fail("Failed to get cert serial number.");
    // Expiry is only logged; the request is still sent, and the responder decides.
    if (certificate->isExpired(log)) {
        log.LogError(R"(This certificate is expired. OCSP responder may give "Request unauthorized" response.)");
    }

    DataBuffer request;
    if (!createOcspRequest(describeOcspRequest(*certificate, *issuer), request, log)) {
        return log.fail("Failed to create OCSP request.");
    }
    auto response = http.post({.url = url, .contentType = "application/ocsp-request", .body = request}, progress, log);
    if (!response) return log.fail("OCSP POST failed.");
    log.LogDataLong("ocspResponseStatusCode", response->statusCode);
    log.LogDataBase64("ocspResponse", response->body);
    reply = std::move(response->body);
    // True means that an answer arrived. Its HTTP status is logged but not judged, and the body is
    // not parsed here.
    return true;
}

}  // namespace vantrel
