// What HTTP Digest (RFC 2617) and SASL DIGEST-MD5 (RFC 2831) have in common.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "crypto/hash/hash_id.h"

namespace vantrel {

/// Every answer is to a fresh challenge.
inline constexpr std::string_view kFirstNonceCount = "00000001";

struct DigestChallenge {
    /// Takes a "name=value" of the challenge; other names than those below are ignored. Of a list of qualities of
    /// protection, "auth" is chosen when it is offered.
    void takeParameter(std::string_view parameter);

    std::string realm;
    std::string nonce;
    std::string algorithm;
    std::string qop;
    std::string opaque;
    std::string charset;
};

/// The MD5 of the pieces with colons between them.
DigestValue md5OfJoined(std::initializer_list<std::string_view> pieces);
std::string hexMd5OfJoined(std::initializer_list<std::string_view> pieces);

}  // namespace vantrel
