#include "web/spider/spider_crawl.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/http/cls_http_base.h"
#include "net/http/header_text.h"
#include "net/url/url.h"

namespace vantrel {
namespace {

constexpr std::string_view kQueueEmpty = "No unspidered URLs remaining.";

bool matchesAny(std::string_view url, const UrlList& patterns) {
    return vnMatchesAnyWildcard(url, patterns, false);
}

/// Verbose logging explains why each link was dropped or kept.
void explain(LogBase& log, std::string_view reason) {
    if (log.verbose()) log.LogInfo(reason);
}

void explainData(LogBase& log, std::string_view tag, std::string_view value) {
    if (log.verbose()) log.LogData(tag, value);
}

}  // namespace

void SpiderCrawl::initialize(std::string_view domainOrUrl, LogBase& log) {
    log.LogData("domain", maskedUrl(domainOrUrl));
    const bool isUrl = beginsWithIgnoreCase(domainOrUrl, "http");
    domain = isUrl ? VantrelUrl::getDomainFromUrl(domainOrUrl) : std::string(domainOrUrl);
    unspidered.clear();
    spidered.clear();
    failed.clear();
    outbound.clear();
    visited_.clear();
    robotsFetched_ = false;
    robotsText_.clear();
    robots_.clear();
    robotsSite_.clear();
    if (isUrl) (void)addUnspideredChecked(domainOrUrl);
}

bool SpiderCrawl::addUnspideredChecked(std::string_view url) {
    const std::string host = VantrelUrl::getDomainFromUrl(url);
    if (domain.empty()) domain = host;
    const std::string_view trimmedHost = trimmed(host);
    if (!trimmedHost.empty() && !containsSubstringNoCase(trimmedHost, domain)) return false;
    noteRobotsSite(url);
    unspidered.emplace_back(url);
    visited_.emplace(url);
    return true;
}

bool SpiderCrawl::addUnspidered(std::string_view url, LogBase& log) {
    log.LogData("url", maskedUrl(url));
    return addUnspideredChecked(VantrelUrl::normalizeUrl(url));
}

void SpiderCrawl::noteRobotsSite(std::string_view url) {
    if (!robotsSite_.empty() || !beginsWithIgnoreCase(url, "http")) return;
    const UrlObject parts = VantrelUrl::crackUrl(url);
    if (parts.host.empty()) return;
    const bool secure = beginsWithIgnoreCase(url, "https:");
    robotsSite_ = (secure ? "https://" : "http://") + parts.bracketedHost();
    if (parts.port != (secure ? 443 : 80)) robotsSite_ += ':' + std::to_string(parts.port);
}

std::string SpiderCrawl::robotsUrl() const {
    return (robotsSite_.empty() ? "http://" + domain : robotsSite_) + "/robots.txt";
}

bool SpiderCrawl::crawl(size_t index, _clsHttp& http, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "_crawl");
    LastHtml.clear();
    LastUrl.clear();
    // Without a URL to crawl there is no site to ask for its robots.txt yet.
    if (index >= unspidered.size()) return log.fail(kQueueEmpty);
    if (!robotsFetched_) {
        std::string ignored;
        (void)getRobotsText(http, ignored, progress, log);
    }
    while (index < unspidered.size()) {
        std::string url = std::move(unspidered[index]);
        unspidered.erase(unspidered.begin() + static_cast<ptrdiff_t>(index));
        LastUrl = url;
        LastModDateStr.clear();
        log.LogData("url", maskedUrl(url));
        std::string html;
        if (http.getWithBotRetry("GET", url, html, progress, log)) {
            spidered.push_back(url);
            takePage(url, http, std::move(html), progress, log);
            return true;
        }
        failed.push_back(std::move(url));
        if (log.abortRequested()) return log.fail("Aborted by the application.");
    }
    return log.fail(kQueueEmpty);
}

bool SpiderCrawl::recrawlLast(_clsHttp& http, ProgressMonitor& progress, LogBase& log) {
    if (LastUrl.empty()) return log.fail("No URL to re-crawl");
    if (!addUnspideredChecked(LastUrl)) return log.fail("The last URL lies outside the domain.");
    return crawl(unspidered.size() - 1, http, progress, log);
}

void SpiderCrawl::takePage(const std::string& url, _clsHttp& http, std::string html, ProgressMonitor& progress,
                           LogBase& log) {
    const HttpResult& result = http.lastResult;
    if (!result.wasRedirected) {
        processPage(url, html, http, progress, log);
    } else if (!isOutboundUrl(result.finalRedirectUrl)) {
        // The links of the page are relative to where it was found, not to where it was asked for.
        processPage(std::string(result.finalRedirectUrl), html, http, progress, log);
    } else if (!matchesAny(result.finalRedirectUrl, avoidOutboundPatterns)) {
        outbound.push_back(result.finalRedirectUrl);
    }
    LastHtml = std::move(html);
}

bool SpiderCrawl::getRobotsText(_clsHttp& http, std::string& out, ProgressMonitor& progress, LogBase& log) {
    if (robotsFetched_) {
        log.LogInfo("Returning cached-in-memory robots.txt");
        out = robotsText_;
        return !out.empty();
    }
    robotsFetched_ = true;
    const std::string url = robotsUrl();
    CacheControl& rules = http.control.cache.rules;
    const bool fetchFromCache = rules.fetchFromCache;
    const bool updateCache = rules.updateCache;
    rules.fetchFromCache = rules.updateCache = false;
    log.LogData("robotsUrl", url);
    std::string body;
    const bool fetched = http.getWithBotRetry("GET", url, body, progress, log);
    rules.fetchFromCache = fetchFromCache;
    rules.updateCache = updateCache;
    if (!fetched) {
        log.LogInfo("No robots.txt found");
        return false;
    }
    robotsText_ = std::move(body);
    robots_.parse(robotsText_);
    out = robotsText_;
    log.LogInfo("Fetched robots.txt");
    return true;
}

bool SpiderCrawl::isExcludedByRobots(std::string_view url, _clsHttp& http, ProgressMonitor& progress, LogBase& log) {
    if (!robotsFetched_) {
        std::string ignored;
        (void)getRobotsText(http, ignored, progress, log);
    }
    return robots_.excludes(VantrelUrl::getPathFromUrl(url), http.control.defaultHeaders.valueOf("User-Agent"));
}

void SpiderCrawl::processPage(std::string_view baseUrl, std::string_view html, _clsHttp& http,
                              ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "processPage");
    const bool addNew = WindDownCount == 0 || spidered.size() <= WindDownCount;
    processUrls(addNew, baseUrl, collectHyperlinks(html, avoidPatterns, ChopAtQuery, AvoidHttps, log), http, progress,
                log);
}

void SpiderCrawl::processUrls(bool addNew, std::string_view baseUrl, UrlList links, _clsHttp& http,
                              ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "processUrls");
    log.LogDataBool("bAddNewUnspidered", addNew);
    for (const std::string& link : links) processUrl(addNew, baseUrl, link, http, progress, log);
}

void SpiderCrawl::processUrl(bool addNew, std::string_view baseUrl, std::string_view link, _clsHttp& http,
                             ProgressMonitor& progress, LogBase& log) {
    if (link.empty() || link.front() == '#') return;
    explain(log, "------------------");
    explainData(log, "url", maskedUrl(link));
    if (isSkippedUrl(link)) return explain(log, "Skipping this URL..");
    std::string url = makeAbsoluteUrl(baseUrl, link);
    explainData(log, "fullUrl", maskedUrl(url));
    if (matchesAny(url, avoidPatterns)) return explain(log, "Excluded by avoid pattern.");
    if (!mustMatchPatterns.empty() && !matchesAny(url, mustMatchPatterns)) {
        return explain(log, "Excluded by must-match pattern.");
    }
    url = VantrelUrl::normalizeUrl(url.substr(0, url.find('#')));
    if (!markVisited(url, log)) return;
    if (isOutboundUrl(url)) {
        explain(log, "This is an 'outside' URL.");
        if (matchesAny(url, avoidOutboundPatterns)) return explain(log, "Excluded by avoid-out pattern");
        explain(log, "Adding to outside URLs list.");
        outbound.push_back(std::move(url));
        return;
    }
    if (isExcludedByRobots(url, http, progress, log)) return explain(log, "Excluded by robots.txt");
    if (!addNew || wasVisitedAsVariant(url, log)) return;
    explainData(log, "urlToAdd", url);
    explain(log, "Adding to unspidered list.");
    unspidered.push_back(std::move(url));
}

bool SpiderCrawl::markVisited(const std::string& url, LogBase& log) {
    if (visited_.contains(url) || visited_.contains(schemeTwin(url))) {
        explain(log, "Already visited. Skipping...");
        return false;
    }
    visited_.insert(url);
    return true;
}

bool SpiderCrawl::wasVisitedAsVariant(std::string_view url, LogBase& log) const {
    std::string variant(url);
    if (const size_t at = variant.find("//www."); at != variant.npos) {
        variant.erase(at + 2, 4);
        if (!visited_.contains(variant)) return false;
        explain(log, "URL already visited (1)");
        return true;
    }
    const size_t at = variant.find("http://");
    if (at == variant.npos) return false;
    variant.insert(at + 7, "www.");
    if (!visited_.contains(variant)) return false;
    explain(log, "URL already visited (2)");
    return true;
}

bool SpiderCrawl::isOutboundUrl(std::string_view url) const {
    if (!beginsWithIgnoreCase(url, "http")) return false;
    if (!containsSubstringNoCase(url, domain)) return true;
    const size_t slashes = url.find("//");
    if (slashes == url.npos) return false;
    const size_t pathStart = url.find('/', slashes + 2);
    if (pathStart == url.npos) return false;
    return !containsSubstringNoCase(url.substr(0, pathStart), domain);
}

}  // namespace vantrel
