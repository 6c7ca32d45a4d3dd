#include "api/net/connection_members.h"
#include "api/runtime/task_members.h"
#include "api/web/cls_spider.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

template <auto... path>
Member crawlField(std::string_view name, std::string_view summary) {
    return field<&ClsSpider::crawl, path...>(name, summary);
}

template <auto... path>
Member crawlResult(std::string_view name, std::string_view summary) {
    return readOnlyField<&ClsSpider::crawl, path...>(name, summary);
}

// Python's AddUnspidered gives no answer; the log says whether the URL was queued.
void addUnspidered(ClsSpider& spider, std::string_view url) {
    (void)spider.AddUnspidered(url);
}

template <auto... path>
Member option(std::string_view name, std::string_view summary) {
    return field<&_clsHttp::control, path...>(name, summary);
}

}  // namespace

const PythonType spiderType = type<ClsSpider>("Spider", "Crawls one web site a page at a time, keeping to its robots.txt.", {
    logMembers(), heartbeatMembers(), abortMembers(), sleepMembers(), taskCallerMembers<ClsSpider>(), webProxyMembers(),
}, {
    query<&ClsSpider::Initialize>("Initialize(domain)", "Starts a crawl of a domain, or of a URL whose host becomes the domain and which is queued."),
    query<&addUnspidered>("AddUnspidered(url)", "Queues a URL, normalised, when its host contains the domain."),
    query<&ClsSpider::CrawlNext>("CrawlNext()", "Fetches the first queued URL and queues its links; true when a page was fetched."),
    query<&ClsSpider::RecrawlLast>("RecrawlLast()", "Queues LastUrl again and crawls it."),
    action<&ClsSpider::FetchRobotsText>("FetchRobotsText()", "The site's robots.txt, fetched once a crawl; empty when there is none."),
    query<&ClsSpider::SkipUnspidered>("SkipUnspidered(index)", "Removes the queued URL at the index."),
    query<&ClsSpider::AddAvoidPattern>("AddAvoidPattern(pattern)", "A link that matches the pattern, with * for any text, is never queued."),
    query<&ClsSpider::AddAvoidOutboundLinkPattern>("AddAvoidOutboundLinkPattern(pattern)", "An outside link that matches the pattern is not recorded."),
    query<&ClsSpider::AddMustMatchPattern>("AddMustMatchPattern(pattern)", "When there are such patterns, a link must match one to be kept."),
    query<&ClsSpider::ClearSpideredUrls>("ClearSpideredUrls()", "Empties the list of spidered URLs. They still count as seen."),
    query<&ClsSpider::ClearFailedUrls>("ClearFailedUrls()", "Empties the list of failed URLs."),
    query<&ClsSpider::ClearOutboundLinks>("ClearOutboundLinks()", "Empties the list of outside links."),
    action<&ClsSpider::GetUnspideredUrl>("GetUnspideredUrl(index)", "The queued URL at the index."),
    action<&ClsSpider::GetSpideredUrl>("GetSpideredUrl(index)", "The spidered URL at the index."),
    action<&ClsSpider::GetFailedUrl>("GetFailedUrl(index)", "The failed URL at the index."),
    action<&ClsSpider::GetOutboundLink>("GetOutboundLink(index)", "The outside link at the index."),
    action<&ClsSpider::GetAvoidPattern>("GetAvoidPattern(index)", "The avoid pattern at the index."),
    action<&ClsSpider::CanonicalizeUrl>("CanonicalizeUrl(url)", "The URL with the host's canonical name, no default port, fragment or root index page.").withoutLock(),
    action<&ClsSpider::GetUrlDomain>("GetUrlDomain(url)", "The host of the URL, in lower case.").withoutLock(),
    action<&ClsSpider::GetBaseDomain>("GetBaseDomain(domain)", "The part of a host name that its owner registered.").withoutLock(),

    crawlResult<&SpiderCrawl::domain>("Domain", "The domain of the crawl."),
    crawlField<&SpiderCrawl::AvoidHttps>("AvoidHttps", "Whether links with https: in them are passed over."),
    crawlField<&SpiderCrawl::ChopAtQuery>("ChopAtQuery", "Whether links lose their query."),
    crawlField<&SpiderCrawl::WindDownCount>("WindDownCount", "When not 0, pages queue nothing once more URLs than this have been spidered."),
    crawlResult<&SpiderCrawl::LastUrl>("LastUrl", "The URL of the last fetch."),
    crawlResult<&SpiderCrawl::LastHtml>("LastHtml", "The page that the last crawl step fetched."),
    crawlResult<&SpiderCrawl::LastModDateStr>("LastModDateStr", "Empty: each crawl step clears it."),
    property<&ClsSpider::get_LastHtmlTitle>("LastHtmlTitle", "The title of LastHtml."),
    property<&ClsSpider::get_LastHtmlDescription>("LastHtmlDescription", "The description META tag of LastHtml."),
    property<&ClsSpider::get_LastHtmlKeywords>("LastHtmlKeywords", "The keywords META tag of LastHtml."),
    property<&ClsSpider::get_NumUnspidered>("NumUnspidered", "The number of queued URLs."),
    property<&ClsSpider::get_NumSpidered>("NumSpidered", "The number of URLs fetched."),
    property<&ClsSpider::get_NumFailed>("NumFailed", "The number of URLs that could not be fetched."),
    property<&ClsSpider::get_NumOutboundLinks>("NumOutboundLinks", "The number of links that lead outside the domain."),
    property<&ClsSpider::get_NumAvoidPatterns>("NumAvoidPatterns", "The number of avoid patterns."),

    property<&ClsSpider::get_UserAgent, &ClsSpider::put_UserAgent>("UserAgent", "The User-Agent field, which also picks the robots.txt rules. Setting it leaves the browser mode."),
    property<&ClsSpider::get_CacheDir, &_clsHttp::put_CacheDir>("CacheDir", "The directory of the HTTP cache."),
    option<&HttpControl::cache, &ResponseCache::rules, &CacheControl::fetchFromCache>("FetchFromCache", "Whether pages may come from the cache."),
    option<&HttpControl::cache, &ResponseCache::rules, &CacheControl::updateCache>("UpdateCache", "Whether pages are stored in the cache."),
    option<&HttpControl::maxResponseSize>("MaxResponseSize", "The most bytes of a page; a larger one counts as failed."),
    option<&HttpControl::maxUrlLen>("MaxUrlLen", "The most bytes of a URL; a longer one counts as failed."),
    property<&_clsHttp::get_ReadTimeout, &_clsHttp::put_ReadTimeout>("ReadTimeout", "The seconds for which a server may be silent."),
    connectTimeoutMember(),
    preferIpv6Member(),
    property<&ClsSpider::get_WasRedirected>("WasRedirected", "Whether the last request followed a redirect."),
    property<&ClsSpider::get_FinalRedirectUrl>("FinalRedirectUrl", "Where the last redirect led."),
    property<&ClsSpider::get_LastFromCache>("LastFromCache", "Whether the last page came from the cache."),
});

}  // namespace vantrel
