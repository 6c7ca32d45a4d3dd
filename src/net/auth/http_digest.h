// HTTP Digest authorization (RFC 2617) with MD5 and MD5-sess.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// The texts are used byte for byte.
struct DigestRequest {
    std::string_view login;
    std::string_view password;
    std::string_view method;
    std::string_view uri;
};

/// Replaces `out` with the Authorization value that answers a WWW-Authenticate value, which may hold other challenges
/// too. Fails when the server insists on a quality of protection other than "auth".
[[nodiscard]] bool calcDigestAuthHeader(const DigestRequest& request, std::string_view challenge, std::string& out,
                                        LogBase& log);

}  // namespace vantrel
