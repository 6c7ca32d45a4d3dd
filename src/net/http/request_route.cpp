/*
 * Builds the text form of a server's address for Host fields and URLs, through one helper so that
 * lower-casing and IPv6 brackets agree in both.
 */
#include "net/http/request_route.h"

#include "core/ascii.h"
#include "core/string_search.h"
#include "net/url/url.h"

namespace vantrel {
namespace {

std::string hostAndPort(const HttpTarget& target, bool withPort) {
    std::string text = lowerAscii(target.host);
    if (containsChar(text, ':')) text = '[' + text + ']';
    if (withPort) text += ':' + std::to_string(target.port);
    return text;
}

}  // namespace

HttpTarget HttpTarget::of(const UrlObject& url) {
    return {url.host, url.port, url.ssl};
}

std::string HttpTarget::authority() const {
    // Leaves out 80 and 443 whatever `tls` is, while urlOf drops only its own scheme's default.
    return hostAndPort(*this, port != kHttpPort && port != kHttpsPort);
}

std::string HttpTarget::urlOf(std::string_view path) const {
    std::string url = (tls ? "https://" : "http://") + hostAndPort(*this, port != (tls ? kHttpsPort : kHttpPort));
    return url.append(path.starts_with('/') ? "" : "/").append(path);
}

}  // namespace vantrel
