// The links of a page, and the tests and forms that the crawl applies to each.
#include <algorithm>
#include <array>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_map.h"
#include "core/string_search.h"
#include "core/url_encode.h"
#include "net/socket/resolver.h"
#include "net/url/url.h"
#include "web/spider/spider_crawl.h"

namespace vantrel {
namespace {

constexpr std::array kSkippedSchemes = {"mailto:", "ftp:", "javascript"};
constexpr std::array kSkippedExtensions = {".zip", ".exe", ".jpg", ".gif", ".jar", ".msi",
                                           ".doc", ".pdf", ".cab", ".psd", ".eps"};
/// Hosts whose links are never followed, such as those of advertising networks. None are built in.
constexpr std::array<std::string_view, 0> kSkippedHostWords = {};
/// Address prefixes of click-redirect services whose target follows "/*". None are built in.
constexpr std::array<std::string_view, 0> kRedirectorPrefixes = {};
/// Hosts whose root index pages are different pages. None are built in.
constexpr std::array<std::string_view, 0> kIndexPageHosts = {};

constexpr std::string_view kLocalRedirector = "/redir.php?";

std::string percentDecoded(std::string_view text) {
    std::string out;
    appendPercentDecoded(out, text, false);
    return out;
}

/// Whether the first occurrence of the extension, in any case, ends the URL.
bool endsInExtension(std::string_view url, std::string_view extension) {
    const size_t at = indexOfNoCase(url, extension);
    return at != std::string_view::npos && at + extension.size() == url.size();
}

bool isRootIndexPage(std::string_view path) {
    const std::string lower = lowerAscii(path);
    return lower.starts_with("/default.") || lower.starts_with("/index.");
}

}  // namespace

std::string schemeTwin(std::string_view link) {
    std::string twin(link);
    if (twin.starts_with("https://")) return twin.replace(0, 8, "http://");
    if (const size_t at = twin.find("http://"); at != twin.npos) twin.replace(at, 7, "https://");
    return twin;
}

std::string unwrapRedirectUrl(std::string_view link) {
    for (const std::string_view prefix : kRedirectorPrefixes) {
        if (!link.starts_with(prefix)) continue;
        const size_t target = link.find("/*");
        return target == link.npos ? std::string(link) : percentDecoded(link.substr(target + 2));
    }
    if (link.starts_with(kLocalRedirector)) {
        const size_t target = link.find("url=");
        return target == link.npos ? std::string(link) : percentDecoded(link.substr(target + 4));
    }
    return std::string(link);
}

bool isSkippedUrl(std::string_view url) {
    for (const std::string_view scheme : kSkippedSchemes) {
        if (beginsWithIgnoreCase(url, scheme)) return true;
    }
    for (const std::string_view word : kSkippedHostWords) {
        if (containsSubstringNoCase(url, word)) return true;
    }
    for (const std::string_view extension : kSkippedExtensions) {
        if (endsInExtension(url, extension)) return true;
    }
    return false;
}

std::string makeAbsoluteUrl(std::string_view baseUrl, std::string_view link) {
    if (beginsWithIgnoreCase(link, "http:") || beginsWithIgnoreCase(link, "https:")) return std::string(link);
    if (std::optional<std::string> url = VantrelUrl::resolveNetworkPath(baseUrl, link)) return *url;
    return VantrelUrl::buildAbsoluteUrl(baseUrl, link);
}

std::string canonicalizeUrl(std::string_view url) {
    UrlObject parts = VantrelUrl::crackUrl(url);
    const bool keepsIndexPage = std::ranges::any_of(
        kIndexPageHosts, [&](std::string_view host) { return containsSubstring(parts.host, host); });
    if (isRootIndexPage(parts.path) && !keepsIndexPage) parts.path = "/";
    if (const std::optional<std::string> canonical = canonicalHostName(parts.host)) {
        if (!canonical->empty() && parts.host.ends_with(lowerAscii(*canonical))) parts.host = lowerAscii(*canonical);
    }
    std::string result = beginsWithIgnoreCase(url, "https") ? "https://" : "http://";
    result += parts.bracketedHost();
    if (parts.port != 80 && parts.port != 443) result += ':' + std::to_string(parts.port);
    result += parts.path;
    if (!parts.query.empty()) result += '?' + parts.query;
    return result;
}

}  // namespace vantrel
