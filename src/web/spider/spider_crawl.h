// The state of a crawl of one site: the queue, what came of each URL, the filters and the site's robots.txt rules.
// Each step fetches one page through the client's HTTP settings, one request at a time on the caller's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_map.h"
#include "web/spider/robots_rules.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class _clsHttp;

using UrlList = std::vector<std::string>;
using UrlQueue = std::deque<std::string>;

class SpiderCrawl {
public:
    /// The site. A URL is inside it when its host contains this text, in any case.
    std::string domain;

    UrlQueue unspidered;  ///< crawled from the front
    UrlList spidered;
    UrlList failed;
    UrlList outbound;  ///< links and redirects that leave the site

    UrlList avoidPatterns;  ///< a link that matches one is never queued
    UrlList avoidOutboundPatterns;
    UrlList mustMatchPatterns;  ///< when there are any, a link must match one of them

    bool ChopAtQuery = false;
    bool AvoidHttps = false;
    /// When not 0, pages queue nothing new once more URLs than this have been spidered.
    uint32_t WindDownCount = 0;

    std::string LastUrl;
    std::string LastHtml;
    /// No step fills it: it is emptied as each one begins.
    std::string LastModDateStr;

    /// A domain, or a URL whose host becomes the domain and which is queued as it stands. Forgets every URL seen
    /// and the robots.txt rules, but keeps the patterns.
    void initialize(std::string_view domainOrUrl, LogBase& log);
    /// Queues a URL whose host lies inside the domain, or which has none. The first URL sets an empty domain.
    bool addUnspideredChecked(std::string_view url);
    /// The same for a URL that is normalised first.
    bool addUnspidered(std::string_view url, LogBase& log);

    /// Fetches the queued URL at the index; one that fails goes to the failed list and the next one takes its place.
    /// False only when the queue runs out.
    [[nodiscard]] bool crawl(size_t index, _clsHttp& http, ProgressMonitor& progress, LogBase& log);
    /// Queues LastUrl again and crawls it.
    [[nodiscard]] bool recrawlLast(_clsHttp& http, ProgressMonitor& progress, LogBase& log);

    /// The site's robots.txt, fetched once per crawl from the scheme, host and port of the first URL queued.
    [[nodiscard]] bool getRobotsText(_clsHttp& http, std::string& out, ProgressMonitor& progress, LogBase& log);

    /// Takes the links of a page, found at `baseUrl`, into the queue and the outbound list.
    void processPage(std::string_view baseUrl, std::string_view html, _clsHttp& http, ProgressMonitor& progress,
                     LogBase& log);

    bool isOutboundUrl(std::string_view url) const;

private:
    void processUrls(bool addNew, std::string_view baseUrl, UrlList links, _clsHttp& http, ProgressMonitor& progress,
                     LogBase& log);
    void processUrl(bool addNew, std::string_view baseUrl, std::string_view link, _clsHttp& http,
                    ProgressMonitor& progress, LogBase& log);
    void takePage(const std::string& url, _clsHttp& http, std::string html, ProgressMonitor& progress, LogBase& log);
    bool isExcludedByRobots(std::string_view url, _clsHttp& http, ProgressMonitor& progress, LogBase& log);
    bool markVisited(const std::string& url, LogBase& log);
    bool wasVisitedAsVariant(std::string_view url, LogBase& log) const;
    void noteRobotsSite(std::string_view url);
    std::string robotsUrl() const;

    StringSeen visited_;
    bool robotsFetched_ = false;
    std::string robotsText_;
    RobotsRules robots_;
    /// Scheme, host and port of the first URL queued since initialize; empty until then.
    std::string robotsSite_;
};

/// The links of the anchor tags of a page, in order and each once: cleaned, unwrapped from known redirectors, cut at
/// the fragment (and with `chopAtQuery` at the query), without FTP links, links the avoid patterns name and, with
/// `avoidHttps`, secure ones.
UrlList collectHyperlinks(std::string_view html, const UrlList& avoidPatterns, bool chopAtQuery, bool avoidHttps,
                          LogBase& log);

/// The same URL under the other of http and https.
std::string schemeTwin(std::string_view url);
/// A link through a known click-redirect service, as the address it leads to.
std::string unwrapRedirectUrl(std::string_view link);
/// Mail, FTP and script links, advertising hosts and the addresses of files that are not pages.
bool isSkippedUrl(std::string_view url);
/// With its own scheme kept, the link as it stands; else resolved against the base.
std::string makeAbsoluteUrl(std::string_view baseUrl, std::string_view link);
/// The scheme, the host under its canonical name, the port unless it is 80 or 443, the path (a root index page as
/// "/") and the query.
std::string canonicalizeUrl(std::string_view url);

}  // namespace vantrel
