/*
 * Reads the content of a time-stamp token field by field and compares its imprint with data. The
 * views point into the bytes given to read, which must outlive the TstInfo.
 */
#include "pki/pkcs/tst_info.h"

#include "asn1/der_reader.h"
#include "crypto/hash/hash.h"

namespace vantrel {

std::optional<TstInfo> TstInfo::read(ByteView der) {
    TstInfo info;
    DerReader in = DerReader(der).sequence();
    in.integer();  // version
    info.policyOid = in.oid();
    DerReader messageImprint = in.sequence();
    info.imprintOid = messageImprint.algorithm().oid;
    info.imprint = messageImprint.octetString();
    info.serialNumber = in.integer();
    info.genTime = asText(in.element(asn::kGeneralizedTime).content);
    // Both fields are optional and are stepped over so that a nonce, if present, is next.
    in.optionalElement(asn::kSequence);  // accuracy
    in.optionalElement(asn::kBoolean);   // ordering
    if (in.nextIs(asn::kInteger)) info.nonce = in.unsignedInteger();
    return in.ok() ? std::optional(std::move(info)) : std::nullopt;
}

HashId TstInfo::imprintHash() const {
    return _vnHash::oidToHashId(imprintOid);
}

bool TstInfo::stamps(ByteView data) const {
    return imprintHash() != HashId::None && equalBytes(imprint, _vnHash::hashBytes(data, imprintHash()));
}

}  // namespace vantrel
