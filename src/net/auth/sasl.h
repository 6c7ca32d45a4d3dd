// The client's answers for the SASL mechanisms CRAM-MD5 (RFC 2195) and DIGEST-MD5 (RFC 2831), before their base64.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

std::string cramMd5Response(std::string_view userName, std::string_view password, ByteView challenge);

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
