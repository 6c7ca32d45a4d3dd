// One cookie (RFC 6265), as a response sets it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;
class MimeHeader;

struct _vnCookie {
    /// Normalised; may begin with a dot.
    std::string domain;
    std::string name;
    std::string value;
    std::string path;
    /// The date as it was received.
    std::string expires;
    std::string priority;
    std::string sameSite;
    int version = 0;
    /// Kept, but not used for expiry.
    int maxAge = 0;
    bool discard = false;
    bool secure = false;
    bool httpOnly = false;

    /// From the value of a Set-Cookie field. Its first pair is the cookie; unknown attributes are ignored.
    static _vnCookie parse(std::string_view fieldValue, int version);

    bool isExpired() const;
    /// `host` must be normalised.
    bool cookieMatches(std::string_view host, std::string_view requestPath) const;
    /// Logs all but the value.
    void logCookie(LogBase& log) const;
};

/// In lower case, without scheme and port; ".www." at the start becomes ".".
std::string normalizeCookieDomain(std::string_view domain);
/// The cookies of a response header. One that names no domain takes the default, and is dropped if that is empty.
std::vector<_vnCookie> getCookies(const MimeHeader& fields, std::string_view defaultDomain);

}  // namespace vantrel
