/*
 * Reads an OCSP reply and records what it says as JSON members. The outer layer gives the response
 * status and an octet string, whose content is a second DER structure with the responder, the
 * single responses and the certificates. The readers consume fields strictly in their DER order,
 * so every field must be read or skipped before the next one. Members are written while the
 * reading goes on, so a reply that is refused late leaves some of them in the JSON.
 */
#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "core/base64.h"
#include "core/hex.h"
#include "crypto/hash/hash.h"
#include "json/json_object.h"
#include "pki/x509/ocsp.h"

namespace vantrel {
namespace {

constexpr int kUnauthorized = 6;
constexpr AsnTag kRevoked = asn::context(1);
constexpr size_t kMaxLoggedBytes = 8000;

int refuse(std::string_view reason, LogBase& log) {
    log.LogError(reason);
    return kInvalidOcspReply;
}

void logIfSmall(std::string_view tag, ByteView bytes, LogBase& log) {
    if (log.verbose() && bytes.size() < kMaxLoggedBytes) log.LogDataBase64(tag, bytes);
}

std::string readTime(DerReader& in) {
    return asnDisplayText(asn::kGeneralizedTime, in.element(asn::kGeneralizedTime).content);
}

// Writes the members of one element of "response.cert".
class SingleResponseReader {
public:
    // Index 0 gives the prefix "response.cert[0].", to which each member's name is added. The JSON
    // and the log are held by reference and must outlive the reader.
    SingleResponseReader(JsonObject& json, size_t index, LogBase& log)
        : json_(json), prefix_("response.cert[" + std::to_string(index) + "]."), log_(log) {}

    void read(DerReader response) {
        LogContextExitor context(log_, "SingleResponse");
        readCertId(response.sequence());
        // The reader goes in by reference, because the status must be consumed from it before the
        // time that follows can be read.
        readStatus(response);
        set("thisUpdate", readTime(response));
        // The next update is optional; when it is missing the member is still set, to an empty
        // string.
        std::optional<DerReader> nextUpdate = response.optional(asn::context(0));
        set("nextUpdate", nextUpdate ? readTime(*nextUpdate) : "");
    }

private:
    void set(const char* name, std::string_view value) { json_.updateString(prefix_ + name, value); }

    void setAndLog(const char* name, std::string_view value) {
        set(name, value);
        log_.LogData(name, value);
    }

    void readCertId(DerReader id) {
        const std::string hashOid = id.algorithm().oid;
        set("hashOid", hashOid);
        // An unknown algorithm leaves out "hashAlg" only; its OID has been recorded already.
        if (const HashId hash = _vnHash::oidToHashId(hashOid); hash != HashId::None) {
            set("hashAlg", _vnHash::hashName(hash));
        }
        setAndLog("issuerNameHash", toBase64(id.octetString()));
        setAndLog("issuerKeyHash", toBase64(id.octetString()));
        setAndLog("serialNumber", toHex(id.integer()));
    }

    void readStatus(DerReader& response) {
        const DerElement status = response.element();
        // The status is a choice told apart by its context tag: 0 is good, 1 revoked and 2
        // unknown. The tag number itself is therefore stored as "status", and a tag of another
        // class makes the response invalid.
        if (status.tag.tagClass != AsnClass::ContextSpecific) return response.fail();
        if (std::string xml; der_to_xml(status.raw, {}, xml, log_)) log_.LogData("CertStatus", xml);
        log_.LogDataLong("certStatus", status.tag.number);
        json_.updateInt(prefix_ + "status", status.tag.number);
        // The revocation time and reason exist only in a revoked status, so for the others these
        // two members are not set.
        if (status.tag != kRevoked) return;

        DerReader revoked = response.nested(status.content);
        set("revocationTime", readTime(revoked));
        std::optional<DerReader> reason = revoked.optional(asn::context(0));
        set("revocationReason", reason ? std::to_string(reason->smallInteger(asn::kEnumerated)) : "");
    }

    JsonObject& json_;
    std::string prefix_;
    LogBase& log_;
};

void readResponseData(DerReader data, JsonObject& json, LogBase& log) {
    data.optionalElement(asn::context(0));  // the version
    // The responder is named either by key hash, tag [2], or by name, tag [1]. For a name only the
    // choice is recorded, not the name itself.
    if (auto keyHash = data.optional(asn::context(2))) {
        json.updateString("response.responderIdChoice", "KeyHash");
        json.updateString("response.responderKeyHash", toBase64(keyHash->octetString()));
    } else if (data.optional(asn::context(1))) {
        json.updateString("response.responderIdChoice", "Name");
    }
    json.updateString("response.dateTime", readTime(data));
    DerReader responses = data.sequence();
    for (size_t i = 0; responses.hasMore(); ++i) SingleResponseReader(json, i, log).read(responses.sequence());
}

void readCertificates(DerReader list, CertList& certificates, LogBase& log) {
    while (list.hasMore()) {
        Ref<Certificate> certificate = Certificate::certCreateFromDer(list.element().raw, log);
        // The first certificate that cannot be loaded ends the list. Those before it are kept, and
        // the reply is not refused on that account.
        if (!certificate) break;
        if (log.verbose()) log.LogData("xDn", certificate->getSubjectDN(log));
        certificates.push_back(std::move(certificate));
    }
    log.LogDataLong("numCerts", certificates.size());
}

bool readBasicResponse(ByteView der, JsonObject& json, CertList* certificates, LogBase& log) {
    DerReader basic = DerReader(der).sequence();
    readResponseData(basic.sequence(), json, log);
    // The signature algorithm and the signature are read only to step over them to the optional
    // certificates.
    basic.algorithm();
    basic.bitString();
    std::optional<DerReader> list = basic.optional(asn::context(0));
    if (list && certificates) readCertificates(list->sequence(), *certificates, log);
    // Nothing checks for errors along the way, so this one test decides whether the structure was
    // sound.
    return basic.ok();
}

}  // namespace

int parseOcspReply(ByteView reply, JsonObject& json, CertList* certificates, LogBase& log) {
    LogContextExitor context(log, "parseOcspReply");
    if (reply.empty()) return refuse("Invalid OCSP reply (empty)", log);
    logIfSmall("ocspReply", reply, log);
    DerReader response = DerReader(reply).sequence();
    if (!response.ok()) return refuse("Invalid OCSP reply (invalid ASN.1)", log);

    const ByteView statusBytes = response.element(asn::kEnumerated).content;
    if (!response.ok()) return refuse("Failed to parse outer ASN.1", log);
    // The defined statuses run from 0 to 6, so a single content byte is enough and a longer or
    // empty one is refused.
    if (statusBytes.size() != 1) return refuse("Invalid OCSPResponseStatus", log);
    const int status = statusBytes[0];
    json.updateInt("responseStatus", status);
    // An unauthorized reply returns before the body is looked for. Any other status needs a
    // readable body, or the result is kInvalidOcspReply although "responseStatus" has been set.
    if (status == kUnauthorized) return status;

    DerReader body = response.context(0).sequence();
    const std::string type = body.oid();
    const ByteView inner = body.octetString();
    if (!body.ok()) return refuse("Failed to parse outer ASN.1", log);
    json.updateString("responseTypeOid", type);
    if (type == kOcspBasicOid) json.updateString("responseTypeName", "ocspBasic");

    logIfSmall("innerResponse", inner, log);
    if (!readBasicResponse(inner, json, certificates, log))
        return refuse("Invalid inner OCSP reply (invalid ASN.1)", log);
    log.LogDataLong("retval", status);
    return status;
}

void logOcspResponseStatus(int status, LogBase& log) {
    static constexpr std::string_view kTexts[] = {
        "OCSP status 0:  Successful - Response has valid confirmations.",
        "OCSP_status 1:  Malformed request - Illegal confirmation request.",
        "OCSP_status 2:  Internal error - Internal error in issuer.",
        "OCSP_status 3:  Try later -  Try again later.",
        "OCSP_status 4:  Not used - This value is never returned.",
        "OCSP_status 5:  Sig required - Must sign the request.",
        "OCSP_status 6:  Unauthorized - Request unauthorized.",
    };
    // The signed size keeps the comparison right for negative values: kInvalidOcspReply, which is
    // -1, gets the general message and never indexes the table.
    const bool isKnown = status >= 0 && status < std::ssize(kTexts);
    log.LogInfo(isKnown ? kTexts[status] : "The response does not contain a valid OCSP reply.");
}

}  // namespace vantrel
