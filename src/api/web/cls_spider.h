// Spider: crawls one web site a page at a time, keeping to its robots.txt.
#pragma once

#include "frame/method_frame.h"
#include "net/http/cls_http_base.h"
#include "web/spider/spider_crawl.h"

namespace vantrel {

class ClsSpider final : public ClsBase, public _clsHttp {
public:
    /// The connections it keeps open are closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    ClsSpider();

    SpiderCrawl crawl;

    std::string_view get_UserAgent() const;
    /// Leaves both browser modes, so that this agent is the one sent.
    void put_UserAgent(Text userAgent);
    std::string get_CacheDir() const;
    bool get_WasRedirected() const { return lastResult.wasRedirected; }
    std::string_view get_FinalRedirectUrl() const { return lastResult.finalRedirectUrl; }
    bool get_LastFromCache() const { return lastResult.lastFromCache; }
    std::string get_LastHtmlTitle() const;
    std::string get_LastHtmlDescription() const;
    std::string get_LastHtmlKeywords() const;
    int get_NumUnspidered() const { return static_cast<int>(crawl.unspidered.size()); }
    int get_NumSpidered() const { return static_cast<int>(crawl.spidered.size()); }
    int get_NumFailed() const { return static_cast<int>(crawl.failed.size()); }
    int get_NumOutboundLinks() const { return static_cast<int>(crawl.outbound.size()); }
    int get_NumAvoidPatterns() const { return static_cast<int>(crawl.avoidPatterns.size()); }

    void Initialize(Text domainOrUrl);
    bool AddUnspidered(Text url);
    bool CrawlNext();
    bool RecrawlLast();
    bool FetchRobotsText(std::string& text);
    void SkipUnspidered(int index);
    void AddAvoidPattern(Text pattern) { crawl.avoidPatterns.emplace_back(pattern); }
    void AddAvoidOutboundLinkPattern(Text pattern) { crawl.avoidOutboundPatterns.emplace_back(pattern); }
    void AddMustMatchPattern(Text pattern) { crawl.mustMatchPatterns.emplace_back(pattern); }
    void ClearSpideredUrls();
    void ClearFailedUrls();
    void ClearOutboundLinks() { crawl.outbound.clear(); }
    bool GetUnspideredUrl(int index, std::string& url) const;
    bool GetSpideredUrl(int index, std::string& url) const { return entryAt(crawl.spidered, index, url); }
    bool GetFailedUrl(int index, std::string& url) const { return entryAt(crawl.failed, index, url); }
    bool GetOutboundLink(int index, std::string& url) const { return entryAt(crawl.outbound, index, url); }
    bool GetAvoidPattern(int index, std::string& pattern) const { return entryAt(crawl.avoidPatterns, index, pattern); }

    bool CanonicalizeUrl(Text url, std::string& canonical) const;
    bool GetUrlDomain(Text url, std::string& domain) const;
    bool GetBaseDomain(Text host, std::string& domain) const;

private:
    static bool entryAt(const UrlList& list, int index, std::string& out);
};

}  // namespace vantrel
