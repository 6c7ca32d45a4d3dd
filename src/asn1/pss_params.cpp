/*
 * Reads the hash, the mask hash and the salt length out of an RSASSA-PSS identifier. The readers
 * taken from `fields` share its failure state, so the single test of ok() covers them all.
 */
#include "asn1/pss_params.h"

#include "core/log_base.h"

namespace vantrel {

std::optional<RsaSsaPssParams> parseRsaSsaPssParams(const AsnAlgorithm& algorithm, LogBase& log) {
    LogContextExitor context(log, "parseRsaSsaPssParams");
    if (algorithm.oid != "1.2.840.113549.1.1.10") {
        log.LogError("Expected OID of 1.2.840.113549.1.1.10");
        log.LogData("oid", algorithm.oid);
        return std::nullopt;
    }
    DerReader fields = DerReader(algorithm.parameters).sequence();
    RsaSsaPssParams params;
    params.hashOid = fields.context(0).algorithm().oid;
    // The parameters of the mask algorithm are themselves an AlgorithmIdentifier, the one that
    // names its hash.
    params.maskGenHashOid = fields.nested(fields.context(1).algorithm().parameters).algorithm().oid;
    std::optional<DerReader> salt = fields.optional(asn::context(2));
    // An absent field keeps the default of 32.
    if (salt) params.saltLength = salt->smallInteger();
    if (!fields.ok()) return std::nullopt;

    log.LogData("rsaSsaPssHashAlgOid", params.hashOid);
    log.LogData("rsaSsaPssMaskGenAlgOid", params.maskGenHashOid);
    if (salt) log.LogDataLong("saltLen", params.saltLength);
    return params;
}

}  // namespace vantrel
