// What a client must check before it believes an OCSP reply (RFC 6960, section 3.2).
#include <algorithm>

#include "core/base64.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "json/json_object.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/ocsp.h"

namespace vantrel {
namespace {

// Allows for clocks that disagree, in both directions: at time 1000 a thisUpdate of 1300 still
// passes and 1301 fails, while a nextUpdate of 700 still passes and 699 fails.
constexpr int64_t kClockToleranceSeconds = 300;

// The parts of a reply that the signature and nonce checks need. The views own nothing, so the
// bytes of the reply must outlive them.
struct BasicResponse {
    ByteView toBeSigned;
    AsnAlgorithm algorithm;
    ByteView signature;
    std::optional<ByteView> nonce;
};

// The reader only moves forward, so the fields before the extensions have to be read in their
// encoded order, even though their values are dropped.
std::optional<ByteView> readNonce(DerReader data) {
    data.optionalElement(asn::context(0));  // the version
    data.element();                         // the responder
    data.element(asn::kGeneralizedTime);
    data.element(asn::kSequence);  // the responses
    std::optional<DerReader> extensions = data.optional(asn::context(1));
    return extensions ? findExtension(extensions->element().raw, kOcspNonceOid) : std::nullopt;
}

std::optional<BasicResponse> readSignedParts(ByteView reply) {
    DerReader response = DerReader(reply).sequence();
    // Status 0 means successful. The result is judged only after the reads below, together with
    // the response type and the state of the reader.
    const bool successful = response.smallInteger(asn::kEnumerated) == 0;
    DerReader body = response.context(0).sequence();
    const bool isBasic = body.oid() == kOcspBasicOid;
    DerReader basic = DerReader(body.octetString()).sequence();
    BasicResponse parts;
    // The signature covers the whole encoding, tag and length included, so the raw element is kept
    // and not just its content.
    parts.toBeSigned = basic.element(asn::kSequence).raw;
    parts.algorithm = basic.algorithm();
    parts.signature = basic.bitString();
    if (!successful || !isBasic || !basic.ok()) return std::nullopt;
    parts.nonce = readNonce(DerReader(parts.toBeSigned).sequence());
    return parts;
}

bool isSignedBy(const BasicResponse& response, const VantrelX509& signer) {
    // A signer that does not fit is an ordinary outcome while candidates are tried, so it leaves
    // no error in the caller's log; verifyOcspReply reports the final failure.
    LogNull quiet;
    const _vnPublicKey* key = signer.getCertPublicKey(quiet);
    return key && verifySignedBytes(response.toBeSigned, response.algorithm, response.signature, *key, quiet);
}

// A delegate needs all three: the OCSP signing purpose, validity now and a signature by the
// issuer's key. Without the purpose check, any certificate of that issuer could vouch for the
// others.
bool mayRespondFor(const VantrelX509& responder, const VantrelX509& issuer) {
    LogNull quiet;
    return responder.hasKeyPurpose(KeyPurpose::OcspSigning) && !responder.isExpired(quiet) &&
           isSignedByKeyOf(responder, issuer);
}

// Compares only the first entry of the request with the first of the reply. The request names its
// hash algorithm while the reply gives an OID, so the name is converted first.
bool isAboutRequestedCert(const JsonObject& request, const JsonObject& reply) {
    const auto asked = [&](const std::string& name) { return request.stringOfPath("request[0].cert." + name); };
    const auto answered = [&](const std::string& name) { return reply.stringOfPath("response.cert[0]." + name); };
    // Leading zeros do not change a serial number, so "05a1" and "5a1" count as equal.
    const auto number = [](const std::optional<std::string>& hex) {
        return std::string(trimmedLeft(hex.value_or(""), "0"));
    };
    return answered("hashOid") == _vnHash::hashIdToOidText(_vnHash::hashId(asked("hashAlg").value_or(""))) &&
           answered("issuerNameHash") == asked("issuerNameHash") &&
           answered("issuerKeyHash") == asked("issuerKeyHash") &&
           number(answered("serialNumber")) == number(asked("serialNumber"));
}

bool checkDates(const JsonObject& reply, LogBase& log) {
    const int64_t now = VantrelFileTime::now().seconds;
    const auto thisUpdate =
        VantrelSysTime::fromAsnDigits(reply.stringOfPath("response.cert[0].thisUpdate").value_or(""), true);
    if (!thisUpdate || thisUpdate->toUnixTime64() > now + kClockToleranceSeconds) {
        return log.fail("The OCSP reply is not valid yet.");
    }
    const std::string nextText = reply.stringOfPath("response.cert[0].nextUpdate").value_or("");
    // nextUpdate is optional; without it the reply has no end date and thisUpdate alone decides.
    // One that is present but unreadable is refused below.
    if (nextText.empty()) return true;
    const auto nextUpdate = VantrelSysTime::fromAsnDigits(nextText, true);
    return (nextUpdate && nextUpdate->toUnixTime64() >= now - kClockToleranceSeconds) ||
           log.fail("The OCSP reply is out of date.");
}

}  // namespace

// The request must be the description that the reply was asked with, since both the certificate's
// identity and the nonce are compared with it. True is returned only after identity, signature,
// nonce and dates have all passed.
bool verifyOcspReply(ByteView reply, const JsonObject& request, const VantrelX509& issuer, LogBase& log) {
    LogContextExitor context(log, "verifyOcspReply");
    JsonObject description;
    description.resetToEmpty();
    CertList responders;
    LogNull quiet;
    const auto response = readSignedParts(reply);
    if (!response || parseOcspReply(reply, description, &responders, quiet) != 0) {
        return log.fail("This is no successful basic OCSP reply.");
    }
    if (!isAboutRequestedCert(request, description)) return log.fail("The OCSP reply is about another certificate.");

    const auto signedAsDelegate = [&](const Ref<Certificate>& responder) {
        return mayRespondFor(*responder, issuer) && isSignedBy(*response, *responder);
    };
    // The issuer's own key is tried first; the certificates that came with the reply matter only
    // if it does not fit, and one authorized signer among them is enough.
    if (!isSignedBy(*response, issuer) && std::ranges::none_of(responders, signedAsDelegate)) {
        return log.fail("The OCSP reply is signed neither by the issuer nor by a responder that it has authorized.");
    }
    const DataBuffer nonce = decodeBase64(request.stringOfPath("extensions.ocspNonce").value_or(""));
    // A reply without a nonce goes on to the date check, while one with a nonce must repeat the
    // request's bytes exactly.
    if (response->nonce && !equalBytes(*response->nonce, nonce)) {
        return log.fail("The OCSP reply carries the nonce of another request.");
    }
    return checkDates(description, log);
}

}  // namespace vantrel
