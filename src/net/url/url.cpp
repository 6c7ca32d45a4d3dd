#include "net/url/url.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

struct Scheme {
    std::string_view prefix;
    int port;
};

constexpr Scheme kSchemes[] = {{"http://", kHttpPort}, {"https://", kHttpsPort}, {"file:///", kHttpPort},
                               {"ftp://", kHttpPort},  {"ws://", kHttpPort},     {"wss://", kHttpsPort}};

constexpr std::string_view kGenericTopLevels[] = {"com",  "org",  "edu",  "net",  "mil",   "biz",
                                                  "info", "coop", "name", "aero", "museum"};
/// Under com or net, these services give each customer a name of the third level.
constexpr std::string_view kHostingServices[] = {"appspot",    "azurewebsites",  "blogspot",
                                                 "cloudfront", "firebaseapp",    "githubusercontent",
                                                 "herokuapp",  "pythonanywhere", "wixsite"};
constexpr std::string_view kChineseProvinces[] = {"ah", "bj", "cq", "fj", "gd", "gs", "gz", "gx", "ha", "hb", "he",
                                                  "hi", "hl", "hn", "jl", "js", "jx", "ln", "nm", "nx", "qh", "sc",
                                                  "sd", "sh", "sn", "sx", "tj", "xj", "xz", "yn", "zj"};
constexpr std::string_view kNationalSecondLevels[] = {"co", "com", "edu", "org", "net"};

bool isOneOf(std::string_view label, std::span<const std::string_view> labels) {
    return std::ranges::find(labels, label) != labels.end();
}

std::string_view withoutStrayTail(std::string_view host) {
    host = trimmed(host);
    return trimmed(host.substr(0, host.find_first_of("%&?= ")));
}

void readHostAndPort(std::string_view text, UrlObject& url) {
    url.ipv6 = text.starts_with('[');
    const size_t bracket = url.ipv6 ? text.find(']') : npos;
    const size_t colon = text.find(':', bracket == npos ? 0 : bracket);
    if (colon != npos) {
        const int port = vnStrToL(text.substr(colon + 1), 10).value;
        const bool isDriveLetter = colon == 1 && port <= 0;
        if (isDriveLetter) return;
        if (port > 0) url.port = port;
    }
    std::string host = lowerAscii(text.substr(0, colon));
    if (url.ipv6) std::erase_if(host, [](char c) { return c == '[' || c == ']'; });
    url.host = withoutStrayTail(host);
}

void readAuthority(std::string_view authority, UrlObject& url) {
    if (const size_t at = authority.rfind('@'); at != npos) {
        if (const auto credentials = splitAtChar(authority.substr(0, at), ':')) {
            url.login = credentials->first;
            url.password.setFromUtf8(credentials->second);
        }
        authority.remove_prefix(at + 1);
    }
    readHostAndPort(authority, url);
}

void readPathQueryAndFragment(std::string_view text, UrlObject& url) {
    if (text.starts_with('#')) {
        url.fragment = text.substr(1);
    } else if (const auto parts = splitAtChar(text, '?')) {
        url.path = parts->first;
        url.query = parts->second;
        // A '#' that a further parameter follows is taken for part of a value.
        const size_t last = url.query.find_last_of("#&");
        if (last != npos && url.query[last] == '#') splitAtLastChar(url.query, '#', url.fragment);
    } else {
        url.path = text;
        splitAtLastChar(url.path, '#', url.fragment);
    }
    trim2(url.path);
    if (url.path.empty()) url.path = "/";
}

/// The scheme, host and port of `url`, whose text is `text`.
std::string origin(std::string_view text, const UrlObject& url) {
    const bool secure = beginsWithIgnoreCase(text, "https:");
    const std::string start = (secure ? "https://" : "http://") + url.bracketedHost();
    return url.port == (secure ? kHttpsPort : kHttpPort) ? start : start + ':' + std::to_string(url.port);
}

bool isHttpUrl(std::string_view text) {
    return beginsWithIgnoreCase(text, "http:") || beginsWithIgnoreCase(text, "https:");
}

/// How many labels from the end make up the registered domain of a host that has three or more.
size_t registeredLabelCount(std::span<const std::string_view> labels) {
    const std::string_view last = labels.back();
    const std::string_view second = labels[labels.size() - 2];
    if (isOneOf(last, kGenericTopLevels)) {
        return labels.size() == 3 && (last == "com" || last == "net") && isOneOf(second, kHostingServices) ? 3 : 2;
    }
    if (last == "us") {
        const bool isLocality = second.size() == 2 || second == "dni" || second == "fed";
        return isLocality ? labels.size() - (labels.front() == "www") : 2;
    }
    if ((last == "cn" && isOneOf(second, kChineseProvinces)) || isOneOf(second, kNationalSecondLevels)) return 3;
    return second == "gov" && last.size() == 2 && !labels[labels.size() - 3].empty() ? 3 : 2;
}

}  // namespace

bool UrlObject::urlObject_loadUrl(std::string_view text, LogBase& log) {
    LogContextExitor context(log, "urlObject_loadUrl");
    std::string cleaned(trimmed(text));
    replaceAllOccurances(cleaned, " ", "%20");
    *this = VantrelUrl::crackUrl(cleaned);
    url = std::move(cleaned);
    removeCharOccurances(host, '\\');
    if (!password.isEmpty()) replaceFirstOccurance(url, login + ':' + password.getUtf8() + '@', "");
    ssl = beginsWithIgnoreCase(url, "https:");
    if (!host.empty()) return true;
    log.LogError("No domain in URL");
    log.LogData("url", url);
    return false;
}

namespace VantrelUrl {

UrlObject crackUrl(std::string_view text) {
    UrlObject url;
    for (const Scheme& scheme : kSchemes) {
        if (!beginsWithIgnoreCase(text, scheme.prefix)) continue;
        text.remove_prefix(scheme.prefix.size());
        url.port = scheme.port;
        break;
    }
    const std::string_view authority = text.substr(0, text.find_first_of("/?#"));
    readAuthority(authority, url);
    readPathQueryAndFragment(text.substr(authority.size()), url);
    return url;
}

std::string normalizeUrl(std::string_view url) {
    const UrlObject parts = crackUrl(url);
    std::string normal = origin(url, parts) + parts.path;
    removeDotSegments(normal);
    return parts.query.empty() ? normal : normal + '?' + parts.query;
}

std::string getUrlWithoutQuery(std::string_view url) {
    if (!isHttpUrl(url)) return {};
    const UrlObject parts = crackUrl(url);
    return origin(url, parts) + parts.path;
}

std::string buildAbsoluteUrl(std::string_view base, std::string_view link) {
    link = trimmed(link);
    if (base.empty() || isHttpUrl(link)) return std::string(link);
    if (link.empty()) return std::string(base);
    const UrlObject page = crackUrl(base);
    std::string url = origin(base, page) + (link.starts_with('/') ? std::string(link) : joinUrlPath(page.path, link));
    removeDotSegments(url);
    return url;
}

std::optional<std::string> resolveNetworkPath(std::string_view base, std::string_view reference) {
    if (!reference.starts_with("//")) return std::nullopt;
    return (beginsWithIgnoreCase(base, "https:") ? "https:" : "http:") + std::string(reference);
}

std::string joinUrlPath(std::string_view basePath, std::string_view relativePath) {
    std::string path(basePath.substr(0, basePath.rfind('/')));
    if (!path.ends_with('/')) path += '/';
    return path.append(trimmedLeft(relativePath, "/"));
}

void removeDotSegments(std::string& url) {
    constexpr int kMostRounds = 100;
    constexpr std::string_view kParent = "/../";
    while (replaceAllOccurances(url, "/./", "/") > 0) {
    }
    for (int round = 0; round < kMostRounds; ++round) {
        const size_t parent = url.find(kParent);
        if (parent == npos || parent == 0) return;
        const size_t slash = url.rfind('/', parent - 1);
        const size_t start = slash == npos ? 0 : slash;
        if (start > 0 && url[start - 1] == '/') break;
        url.erase(start, parent + kParent.size() - 1 - start);
    }
    while (replaceAllOccurances(url, kParent, "/") > 0) {
    }
}

bool hostHasNoLetters(std::string_view host) {
    return std::ranges::none_of(host, isAlpha);
}

std::string getBaseDomain(std::string_view host) {
    host = withoutStrayTail(host);
    const std::vector<std::string_view> labels = split(host, '.');
    if (labels.size() <= 2) return std::string(host);
    return join(toStrings(std::span(labels).last(registeredLabelCount(labels))), ".");
}

}  // namespace VantrelUrl
}  // namespace vantrel
