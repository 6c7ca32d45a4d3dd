// OAuth 1.0a request signatures (RFC 5849).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/data_buffer.h"
#include "core/xstring.h"

namespace vantrel {

class LogBase;
class _vnParamSet;

struct OAuth1Params {
    std::string realm;
    std::string consumerKey;
    XBurnAfterUsing consumerSecret;
    std::string token;
    XBurnAfterUsing tokenSecret;
    /// Signing turns an empty method into "HMAC-SHA1", and an empty callback into "oob".
    std::string signatureMethod;
    std::string callback;
    std::string verifier;
    /// DER, for the RSA methods.
    DataBuffer rsaKey;

    // Of the last request that was signed.
    std::string timestamp;
    std::string nonce;
    std::string signature;
};

/// The signature of a base string by the method of `oauth`, in base64: HMAC-SHA1, HMAC-SHA256, or RSA with SHA-256
/// for a method that begins "RSA-SHA2" and SHA-1 for any other "RSA-" method. PLAINTEXT gives the percent-encoded
/// consumer secret, "&" and the percent-encoded token secret.
std::optional<std::string> oauth1Signature(const OAuth1Params& oauth, std::string_view baseString, LogBase& log);

/// False (logged) where the method of `oauth` would send its secrets to `url` without TLS.
bool oauth1FitsUrl(const OAuth1Params& oauth, std::string_view url, LogBase& log);

/// The Authorization value for a request. `formParams` are those of a URL-encoded body.
std::optional<std::string> addOAuth1Header(OAuth1Params& oauth, std::string_view method, std::string_view url,
                                           const _vnParamSet& formParams, LogBase& log);

}  // namespace vantrel
