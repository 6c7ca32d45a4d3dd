#include "web/mht/mhtml_text.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "net/http/header_text.h"
#include "text/html/html_tags.h"
#include "text/html/html_walker.h"

namespace vantrel {
namespace {

constexpr size_t kLongestBaseUrl = 999;

/// Where the path of a URL may begin: after "scheme://host", or 0 for a text without "//".
size_t pathSearchStart(std::string_view url) {
    const size_t slashes = url.find("//");
    return slashes == std::string_view::npos ? 0 : slashes + 2;
}

}  // namespace

bool isHttpUrl(std::string_view url) {
    return beginsWithIgnoreCase(url, "http:") || beginsWithIgnoreCase(url, "https:");
}

std::string_view withoutFileScheme(std::string_view path) {
    if (beginsWithIgnoreCase(path, "file://")) return path.substr(7);
    if (beginsWithIgnoreCase(path, "file:")) return path.substr(5);
    return path;
}

bool looksLikePage(std::string_view url) {
    size_t from = 0;
    if (beginsWithIgnoreCase(url, "http")) {
        const size_t slashes = url.find("//");
        const size_t path = slashes == std::string_view::npos ? std::string_view::npos : url.find('/', slashes + 2);
        if (path != std::string_view::npos) from = path;
    }
    for (const std::string_view extension : {".htm", ".asp", ".cfm", ".jsp", ".php"}) {
        if (indexOfNoCase(url, extension, from) != std::string_view::npos) return true;
    }
    return false;
}

BaseUrls baseUrlsOf(std::string_view url) {
    std::string copy(url.substr(0, kLongestBaseUrl));
    copy.erase(std::min(copy.find('?'), copy.size()));
    copy.erase(std::min(copy.find('#'), copy.size()));

    const size_t pathStart = pathSearchStart(copy);
    const size_t lastSlash = copy.rfind('/');
    if (!copy.empty() && copy.back() != '/' && lastSlash != std::string::npos && lastSlash >= pathStart &&
        copy.find('.', lastSlash) == std::string::npos) {
        copy.erase(lastSlash + 1);  // a last segment without a dot is a folder
    }

    BaseUrls urls;
    size_t rootEnd = std::string::npos;
    for (size_t i = 1; i < copy.size(); ++i) {
        if (copy[i] != '/') continue;
        if (copy[i - 1] == '/' || (i + 1 < copy.size() && copy[i + 1] == '/')) continue;
        rootEnd = i;
        break;
    }
    urls.root = copy.substr(0, rootEnd);

    size_t from = 0;
    if (beginsWithIgnoreCase(copy, "http://")) from = 7;
    if (beginsWithIgnoreCase(copy, "https://")) from = 8;
    const size_t baseEnd = copy.rfind('/');
    urls.base = baseEnd == std::string::npos || baseEnd < from ? copy : copy.substr(0, baseEnd);
    return urls;
}

std::optional<size_t> tagEnd(std::string_view html, size_t lt, TagQuotes quotes) {
    constexpr size_t kLongestQuotedTag = 900;
    const std::optional<size_t> end = findTagEnd(html, lt);
    if (quotes == TagQuotes::values || (end && *end - lt <= kLongestQuotedTag)) return end;
    const size_t gt = html.find('>', lt);
    return gt == std::string_view::npos ? std::nullopt : std::optional<size_t>(gt + 1);
}

bool rewriteTags(std::string& html, std::string_view marker, TagQuotes quotes, const TagRewrite& rewrite) {
    size_t at = indexOfNoCase(html, marker);
    if (at == std::string::npos) return true;
    std::string out;
    out.reserve(html.size());
    size_t copied = 0;
    bool closed = true;
    while (at != std::string::npos) {
        const std::optional<size_t> end = tagEnd(html, at, quotes);
        if (!end) {
            closed = false;
            break;
        }
        out.append(html, copied, at - copied);
        const std::string_view tag = std::string_view(html).substr(at, *end - at);
        if (std::optional<std::string> replacement = rewrite(tag)) {
            out += *replacement;
        } else {
            out += tag;
        }
        copied = *end;
        at = indexOfNoCase(html, marker, copied);
    }
    out.append(html, copied);
    html = std::move(out);
    return closed;
}

std::string attributeOf(std::string_view cleanedTag, std::string_view name) {
    return _vnHtmlHelp::getSpacedAttributeValue(cleanedTag, name);
}

void replaceAttrValue(std::string& tag, std::string_view name, std::string_view value) {
    const size_t at = indexOfNoCase(tag, " " + std::string(name) + "=");
    if (at == std::string::npos) return;
    const size_t quoteAt = at + name.size() + 2;
    if (quoteAt >= tag.size()) return;
    const size_t close = tag.find(tag[quoteAt], quoteAt + 1);
    if (close == std::string::npos) return;
    tag.replace(quoteAt + 1, close - quoteAt - 1, value);
}

std::string withoutUserInfo(std::string_view url) {
    const size_t slashes = url.find("//");
    if (slashes == std::string_view::npos) return std::string(url);
    const size_t hostStart = slashes + 2;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const size_t at = url.substr(hostStart, authorityEnd - hostStart).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, hostStart)).append(url.substr(hostStart + at + 1));
}

void logUrl(LogBase& log, std::string_view tag, std::string_view url) {
    log.LogData(tag, maskedUrl(url));
}

void dropUtf8Bom(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

}  // namespace vantrel
