/*
 * Picks the issuer, the issue time and the CRL number out of a DER revocation list by position,
 * without a search for the fields. The checks run from the outer structure inwards, and each must
 * pass before the next step indexes into what it has split. The first failure logs its own number
 * through refuse and ends the load.
 */
#include "pki/x509/crl.h"

#include "crypto/keys/key_encoding.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "pki/x509/x509.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kCrlNumberOid = "2.5.29.20";

// Places in the TBSCertList.
constexpr size_t kIssuer = 2;
constexpr size_t kThisUpdate = 3;
constexpr size_t kExtensions = 6;

// The numbers show in logs.
enum class CrlError {
    NotDer = 1,
    BadElements = 2,
    NotThreeElements = 3,
    BadList = 4,
    NoThisUpdate = 5,
    NotUtcTime = 6,
    BadTime = 8,
    NoExtensions = 13,
    BadNumber = 19,
};

Failure refuse(CrlError error, LogBase& log) {
    log.LogError("Error decoding CRL ASN.1");
    log.LogDataLong("errorNum", static_cast<int>(error));
    return {};
}

}  // namespace

std::optional<_vnCrl> _vnCrl::loadCrlDer(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadCrlDer");
    if (DerReader(der).element().raw.empty()) return refuse(CrlError::NotDer, log);
    const DerElements outer = sequenceElements(der);
    if (outer.empty()) return refuse(CrlError::BadElements, log);
    if (outer.size() != 3) return refuse(CrlError::NotThreeElements, log);
    const DerElements fields = sequenceElements(outer[0].raw);
    if (fields.empty()) return refuse(CrlError::BadList, log);

    if (fields.size() <= kThisUpdate) return refuse(CrlError::NoThisUpdate, log);
    if (fields[kThisUpdate].tag != asn::kUtcTime) return refuse(CrlError::NotUtcTime, log);
    const auto issued = VantrelSysTime::fromAsnUtcTime(asText(fields[kThisUpdate].content));
    if (!issued) return refuse(CrlError::BadTime, log);

    _vnCrl crl{DataBuffer(der), dnToText(fields[kIssuer].raw, {.reverse = true}, log), formatIso8601Utc(*issued, true)};
    log.LogData("issuerName", crl.issuer);

    // Version, next update and revoked entries are optional in the standard and shift the later
    // places. A list that lacks one has at most six fields, so it stops here and no field is taken
    // for another.
    if (fields.size() <= kExtensions) return refuse(CrlError::NoExtensions, log);
    // A list without this extension is still accepted and keeps the default number "0".
    if (const std::optional<ByteView> extension = findExtension(fields[kExtensions].content, kCrlNumberOid)) {
        DerReader number(*extension);
        crl.crlNumber = mp_toradix(mp_int::fromBytes(number.unsignedInteger()), 10);
        if (!number.ok()) return refuse(CrlError::BadNumber, log);
    }
    return crl;
}

}  // namespace vantrel
