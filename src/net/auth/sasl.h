// The client's answers for the SASL mechanisms CRAM-MD5 (RFC 2195) and DIGEST-MD5 (RFC 2831), before their base64.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

std::string cramMd5Response(std::string_view userName, std::string_view password, ByteView challenge);

/// The PLAIN message (RFC 4616): authorization identity, NUL, user name, NUL, password. The caller wipes it.
std::string plainMessage(std::string_view authzId, std::string_view user, std::string_view password);

/// The XOAUTH2 message: "user=" name ^A "auth=Bearer " token ^A ^A, where a token that says "Bearer " already keeps
/// it. The caller wipes it.
std::string xoauth2Message(std::string_view user, std::string_view token);

struct SaslDigestLogon {
    std::string_view userName;
    std::string_view password;
    std::string_view method = "AUTHENTICATE";
    std::string_view service = "imap";
    std::string_view clientNonce = {};  ///< random when empty
};

/// The challenge is still in base64. One that cannot be met gives an answer that the server will refuse.
std::string digestMd5_calc(const SaslDigestLogon& logon, std::string_view challenge, LogBase& log);

}  // namespace vantrel
