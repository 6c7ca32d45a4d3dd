// The one URL splitter, and the helpers built on it. It is lenient: it refuses nothing, so callers check the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/xstring.h"

namespace vantrel {

class LogBase;

struct UrlObject {
    /// Splits the trimmed text, with "%20" for its spaces. Fails when there is no host; the other fields are filled
    /// even then.
    [[nodiscard]] bool urlObject_loadUrl(std::string_view text, LogBase& log);

    std::string getPathWithQuery() const { return query.empty() ? path : path + '?' + query; }
    /// The host as a URL or a Host field writes it: an IPv6 address in brackets.
    std::string bracketedHost() const { return ipv6 ? '[' + host + ']' : host; }

    std::string host;  ///< in lower case, without brackets
    int port = 80;     ///< 443 for https and wss, unless the URL names one
    bool ssl = false;  ///< for https, but not for wss
    bool ipv6 = false;
    std::string login;  ///< with the password, only from "login:password@"
    XBurnAfterUsing password{""};
    std::string path;  ///< "/" at least
    std::string query;
    std::string fragment;
    std::string url;  ///< the text that was loaded, without the credentials
};

namespace VantrelUrl {

/// Splits the text as it stands. Fills all but `ssl` and `url`.
UrlObject crackUrl(std::string_view text);

inline std::string getPathFromUrl(std::string_view url) {
    return crackUrl(url).path;
}
inline std::string getDomainFromUrl(std::string_view url) {
    return crackUrl(url).host;
}

/// An http or https URL without credentials, default port, dot segments and fragment.
std::string normalizeUrl(std::string_view url);
/// Scheme, host, port unless it is the default, and path. Empty for a scheme other than http and https.
std::string getUrlWithoutQuery(std::string_view url);

/// Where a link on the page at `base` leads. A link that begins with "//" counts as a path.
std::string buildAbsoluteUrl(std::string_view base, std::string_view link);
/// A reference that begins with "//" names a host of its own under the scheme of the URL it stands in: https under
/// an https base, http under any other. Nothing for a reference that does not begin with "//".
std::optional<std::string> resolveNetworkPath(std::string_view base, std::string_view reference);
/// The relative path in the folder of the base path.
std::string joinUrlPath(std::string_view basePath, std::string_view relativePath);
/// Resolves "/./" and "/../" in a path or a whole URL, never going above the host.
void removeDotSegments(std::string& url);

/// Tells a numeric address from a name.
bool hostHasNoLetters(std::string_view host);
/// The part of a host name that its owner registered: "x.co.uk" of "www.x.co.uk".
std::string getBaseDomain(std::string_view host);

}  // namespace VantrelUrl
}  // namespace vantrel
