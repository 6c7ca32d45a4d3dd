#include "net/http/cookie.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "mime/mime_header.h"
#include "text/time/date_text.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

void setAttribute(_vnCookie& cookie, std::string_view piece) {
    const auto [spelledName, quotedValue] = splitAtEquals(piece, false);
    const std::string name = lowerAscii(spelledName);
    std::string value(quotedValue);
    removeCharOccurances(value, '"');

    if (name == "domain") cookie.domain = normalizeCookieDomain(value);
    if (name == "path") cookie.path = value;
    if (name == "samesite") cookie.sameSite = value;
    if (name == "expires") cookie.expires = value;
    if (name == "priority") cookie.priority = value;
    if (name == "max-age") cookie.maxAge = intValue(value);
    if (name == "version" && (value == "0" || value == "1")) cookie.version = intValue(value);
    if (name == "secure") cookie.secure = true;
    if (name == "discard") cookie.discard = true;
    if (name == "httponly") cookie.httpOnly = true;
}

}  // namespace

_vnCookie _vnCookie::parse(std::string_view fieldValue, int version) {
    _vnCookie cookie;
    cookie.version = version;
    bool named = false;
    for (const std::string_view piece : splitAndTrim(fieldValue, ';', {.quotes = true})) {
        if (piece.empty()) continue;
        if (std::exchange(named, true)) {
            setAttribute(cookie, piece);
        } else {
            const auto [name, value] = splitAtEquals(piece, false);
            cookie.name = name;
            cookie.value = value;
        }
    }
    return cookie;
}

bool _vnCookie::isExpired() const {
    if (expires.empty()) return false;
    LogNull quiet;
    VantrelSysTime time;
    return parseRfc822Date(expires, time, quiet) && VantrelSysTime::getCurrentGmt().isAfter(time);
}

bool _vnCookie::cookieMatches(std::string_view host, std::string_view requestPath) const {
    const std::string_view labels = std::string_view(domain).substr(domain.starts_with('.') ? 1 : 0);
    if (!host.ends_with(labels)) return false;
    if (host.size() > labels.size() && host[host.size() - labels.size() - 1] != '.') return false;
    return path == "/" || requestPath.starts_with(path);
}

void _vnCookie::logCookie(LogBase& log) const {
    LogContextExitor context(log, "Cookie");
    log.LogData("Name", name);
    log.LogData("Value", "***");
    log.LogData("Domain", domain);
    log.LogData("Path", path);
    log.LogData("Expire", expires);
    log.LogData("Priority", priority);
}

std::string normalizeCookieDomain(std::string_view domain) {
    std::string text = lowerAscii(trimmed(domain));
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (text.starts_with(scheme)) text.erase(0, scheme.size());
    }
    constexpr std::string_view kWww = ".www.";
    if (text.starts_with(kWww)) text.replace(0, kWww.size(), ".");
    const bool isIpv6 = text.find(':') != text.rfind(':');
    if (!isIpv6) chopAtFirstChar(text, ':');
    return text;
}

std::vector<_vnCookie> getCookies(const MimeHeader& fields, std::string_view defaultDomain) {
    std::vector<_vnCookie> cookies;
    for (const MimeField& field : fields.fields()) {
        const bool secondVersion = field.nameEquals("Set-Cookie2");
        if (!secondVersion && !field.nameEquals("Set-Cookie")) continue;
        _vnCookie cookie = _vnCookie::parse(field.value(), secondVersion ? 1 : 0);
        if (cookie.domain.empty()) {
            if (defaultDomain.empty()) continue;
            cookie.domain = normalizeCookieDomain(defaultDomain);
        }
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

}  // namespace vantrel
