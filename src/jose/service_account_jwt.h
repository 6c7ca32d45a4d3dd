// The assertion with which a Google service account asks for an access token (RFC 7523).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;
class _vnPublicKey;

inline constexpr std::string_view kJwtBearerGrant = "urn:ietf:params:oauth:grant-type:jwt-bearer";

struct ServiceAccountClaims {
    std::string_view issuer;
    std::string_view scope;
    /// The account to act for; empty for none.
    std::string_view subject;
    /// The token endpoint.
    std::string_view audience;
    int secondsValid = 0;
    /// Unix seconds; 0 for now.
    int64_t issuedAt = 0;
};

/// Signed with RS256. Unlike those of jwt.h, its parts are in standard base64.
std::optional<std::string> createServiceAccountJwt(const ServiceAccountClaims& claims, const _vnPublicKey& key,
                                                   LogBase& log);

}  // namespace vantrel
