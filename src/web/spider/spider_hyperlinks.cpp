// The anchor links of a page, as the crawl collects them.
#include <algorithm>

#include "core/ascii.h"
#include "core/html_entities.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_map.h"
#include "core/string_search.h"
#include "text/html/html_walker.h"
#include "web/spider/spider_crawl.h"

namespace vantrel {
namespace {

constexpr std::string_view kAnchorOpen = "<a";

// The next anchor tag at or after `from`, wherever the text holds one: in a comment or a script as well.
std::optional<HtmlPiece> nextAnchor(std::string_view html, size_t from) {
    for (size_t at = from; (at = indexOfNoCase(html, kAnchorOpen, at)) != std::string_view::npos;) {
        const size_t after = at + kAnchorOpen.size();
        if (after >= html.size() || !isWhitespace(html[after])) {
            at = after;
            continue;
        }
        const std::optional<size_t> end = findTagEnd(html, at);
        if (!end) return std::nullopt;
        return HtmlPiece{HtmlPieceKind::StartTag, at, html.substr(at, *end - at), html.substr(at + 1, 1)};
    }
    return std::nullopt;
}

/// The trimmed href of an anchor tag, with '/' for every backslash. A value holds character references, as any
/// attribute does: "?a=1&amp;b=2" is the address "?a=1&b=2".
std::string hrefOf(const HtmlPiece& anchor) {
    const std::optional<HtmlAttribute> href = anchor.attributes().find("href");
    if (!href) return {};
    EntityDecoding references;
    references.nbsp = NbspAs::NoBreakSpace;
    std::string value(trimmed(entityDecoded(href->value, references)));
    std::ranges::replace(value, '\\', '/');
    return value;
}

struct LinkFilter {
    const UrlList& avoidPatterns;
    bool chopAtQuery;
    bool avoidHttps;
    LogBase& log;

    void explain(std::string_view reason) const {
        if (log.verbose()) log.LogInfo(reason);
    }

    /// The link as the crawl takes it, or nothing.
    std::optional<std::string> accept(std::string href) const {
        if (href.empty() || href.front() == '#') return std::nullopt;
        if (log.verbose()) log.LogData("href_url", href);
        if (vnMatchesAnyWildcard(href, avoidPatterns, false)) {
            explain("Excluded by avoid pattern.");
            return std::nullopt;
        }
        if (containsSubstringNoCase(href, "ftp:")) {
            explain("Skipping FTP links.");
            return std::nullopt;
        }
        (void)chopAtFirstChar(href, '#');
        if (chopAtQuery) (void)chopAtFirstChar(href, '?');
        if (avoidHttps && containsSubstringNoCase(href, "https:")) {
            explain("Skipping because of AvoidHttps property.");
            return std::nullopt;
        }
        (void)trim2(href);
        if (href.empty()) return std::nullopt;
        std::string link = unwrapRedirectUrl(href);
        if (log.verbose()) log.LogData("finalUrl", link);
        return link;
    }
};

}  // namespace

UrlList collectHyperlinks(std::string_view html, const UrlList& avoidPatterns, bool chopAtQuery, bool avoidHttps,
                          LogBase& log) {
    LogContextExitor context(log, "collectHyperlinks");
    const LinkFilter filter{avoidPatterns, chopAtQuery, avoidHttps, log};
    StringSeen onThisPage;
    UrlList links;
    for (std::optional<HtmlPiece> piece = nextAnchor(html, 0); piece; piece = nextAnchor(html, piece->end())) {
        std::optional<std::string> link = filter.accept(hrefOf(*piece));
        if (!link) continue;
        if (onThisPage.contains(*link) || onThisPage.contains(schemeTwin(*link))) {
            filter.explain("URL already in hashmap.");
            continue;
        }
        filter.explain("Adding URL to hashmap.");
        onThisPage.insert(*link);
        links.push_back(std::move(*link));
    }
    return links;
}

}  // namespace vantrel
