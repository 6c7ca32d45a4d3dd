/*
 * Resets what a request leaves behind and turns a Location field into the next URL to request.
 * getRedirectUrl checks and logs the field, then leaves the joining to newLocation, whose empty
 * result it reports as a failure. URLs are masked before they are logged.
 */
#include "net/http/response_header.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_replace.h"
#include "net/http/header_text.h"
#include "net/url/url.h"

namespace vantrel {

void HttpResult::clear() {
    wasRedirected = false;
    finalRedirectUrl.clear();
    clearForRedirect();
}

void HttpResult::clearForRedirect() {
    redirectFailed = false;
    lastFromCache = false;
    responseHeader.clear();
}

std::optional<std::string> HttpResult::getRedirectUrl(std::string_view currentUrl, LogBase& log) const {
    LogContextExitor context(log, "getRedirectUrl");
    const auto field = responseHeader.fields.getField("Location");
    if (!field) return log.fail("No Location response header field for redirect.");
    if (field->empty()) return log.fail("Location response header is empty.");
    log.LogData("Location", maskedUrl(*field));
    std::string location(*field);
    replaceAllOccurances(location, " ", "%20");
    if (containsSubstringNoCase(location, "PageNotFound")) return log.fail("Redirect is a page-not-found error.");

    LogContextExitor inner(log, "newLocation");
    std::string url = newLocation(currentUrl, location);
    log.LogData("url", maskedUrl(currentUrl));
    log.LogData("location", maskedUrl(location));
    log.LogData("newUrlFinal", maskedUrl(url));
    if (url.empty()) return log.fail("Failed to construct new URL");
    return url;
}

std::string HttpResult::newLocation(std::string_view currentUrl, std::string_view location) {
    // Asked first, because a location with two leading slashes would otherwise reach the last
    // branch and be appended to the current host.
    if (std::optional<std::string> url = VantrelUrl::resolveNetworkPath(currentUrl, location)) return *url;
    // A bare query keeps the current path: "/a?x=1" with "?y=2" becomes "/a?y=2".
    if (location.starts_with('?'))
        return std::string(currentUrl.substr(0, currentUrl.find_first_of("?#"))).append(location);
    if (!location.starts_with('/')) {
        // Dot segments belong to the path alone.
        const std::string_view path = location.substr(0, location.find_first_of("?#"));
        // For "../b?x=../y" only "../b" is resolved; "?x=../y" is appended untouched.
        return VantrelUrl::buildAbsoluteUrl(currentUrl, path).append(location.substr(path.size()));
    }
    const size_t slashes = currentUrl.find("//");
    if (slashes == currentUrl.npos) return {};
    // Keeps the scheme and host only. The search starts behind the two slashes, which would
    // otherwise end it; if nothing follows the host, the whole current URL is kept.
    return std::string(currentUrl.substr(0, currentUrl.find_first_of("/?#", slashes + 2))).append(location);
}

}  // namespace vantrel
