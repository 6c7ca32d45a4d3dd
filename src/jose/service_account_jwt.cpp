/*
 * Builds the claim set as JSON text, joins it to a fixed RS256 header and signs the two with the
 * caller's RSA key, giving the three-part assertion as one string.
 */
#include "jose/service_account_jwt.h"

#include "core/base64.h"
#include "core/json_escape.h"
#include "core/log_base.h"
#include "crypto/keys/public_key.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

std::string claimSet(const ServiceAccountClaims& claims) {
    std::string json = "{";
    appendJsonMember(json, false, "iss", claims.issuer);
    appendJsonMember(json, true, "scope", claims.scope);
    appendJsonMember(json, true, "aud", claims.audience);
    // Left out altogether when empty, rather than sent as an empty account.
    if (!claims.subject.empty()) appendJsonMember(json, true, "sub", claims.subject);
    // Read once, so that exp and iat rest on the same moment: issued at 1000 and valid for 3600
    // seconds, the token expires at 4600.
    const int64_t now = claims.issuedAt != 0 ? claims.issuedAt : VantrelFileTime::now().seconds;
    return json + R"(,"exp":)" + std::to_string(now + claims.secondsValid) + R"(,"iat":)" + std::to_string(now) + '}';
}

}  // namespace

std::optional<std::string> createServiceAccountJwt(const ServiceAccountClaims& claims, const _vnPublicKey& key,
                                                   LogBase& log) {
    // The header below always says RS256, so no other kind of key can fit it.
    if (!key.isRsa()) return log.fail("The private key is not an RSA key.");
    const std::string header = toBase64(asBytes(R"({"alg":"RS256","typ":"JWT"})"));
    log.LogData("jwtHeader64", header);
    const std::string json = claimSet(claims);
    log.LogData("jwtClaimSet", json);
    const std::string signingInput = header + '.' + toBase64(asBytes(json));
    const auto signature = key.signData(asBytes(signingInput), {.hash = HashId::Sha256}, log);
    if (!signature) return log.fail("Failed to sign string.");
    // The signed string itself is reused, since the signature holds only for those exact bytes.
    return signingInput + '.' + toBase64(*signature);
}

}  // namespace vantrel
