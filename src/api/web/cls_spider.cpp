#include "api/web/cls_spider.h"

#include "core/string_edit.h"
#include "net/url/url.h"
#include "text/html/html_tags.h"

namespace vantrel {
namespace {

constexpr std::string_view kUserAgent = "User-Agent";

}  // namespace

ClsSpider::ClsSpider() {
    control.readTimeoutMs = 10000;
    ConnectTimeoutMs = 10000;
    put_MimicFireFox(true);
    control.followRedirects = true;
    control.maxResponseSize = 300000;
    control.maxUrlLen = 300;
    control.cache.rules.fetchFromCache = true;
    control.cache.rules.updateCache = true;
}

std::string_view ClsSpider::get_UserAgent() const {
    return control.defaultHeaders.valueOf(kUserAgent);
}

void ClsSpider::put_UserAgent(Text userAgent) {
    put_MimicFireFox(false);
    put_MimicIE(false);
    setRequestHeader(kUserAgent, userAgent);
}

std::string ClsSpider::get_CacheDir() const {
    const auto& roots = control.cache.roots();
    return roots.empty() ? std::string() : roots.front();
}

std::string ClsSpider::get_LastHtmlTitle() const {
    return std::string(_vnHtmlHelp::getTitle(crawl.LastHtml));
}

std::string ClsSpider::get_LastHtmlDescription() const {
    return std::string(trimmed(_vnHtmlHelp::getMetaDescription(crawl.LastHtml)));
}

std::string ClsSpider::get_LastHtmlKeywords() const {
    return std::string(trimmed(_vnHtmlHelp::getMetaKeywords(crawl.LastHtml)));
}

void ClsSpider::Initialize(Text domainOrUrl) {
    MethodFrame call(*this, "Initialize");
    crawl.initialize(domainOrUrl, call.log());
}

bool ClsSpider::AddUnspidered(Text url) {
    MethodFrame call(*this, "AddUnspidered");
    return call.finish(crawl.addUnspidered(url, call.log()));
}

bool ClsSpider::CrawlNext() {
    MethodFrame call(*this, "CrawlNext");
    return call.finish(crawl.crawl(0, *this, call.progress(), call.log()));
}

bool ClsSpider::RecrawlLast() {
    MethodFrame call(*this, "RecrawlLast");
    return crawl.recrawlLast(*this, call.progress(), call.log());
}

bool ClsSpider::FetchRobotsText(std::string& text) {
    MethodFrame call(*this, "FetchRobotsText");
    return crawl.getRobotsText(*this, text, call.progress(), call.log());
}

void ClsSpider::SkipUnspidered(int index) {
    if (index < 0 || static_cast<size_t>(index) >= crawl.unspidered.size()) return;
    crawl.unspidered.erase(crawl.unspidered.begin() + index);
}

void ClsSpider::ClearSpideredUrls() {
    MethodFrame call(*this, "ClearSpideredUrls");
    crawl.spidered.clear();
}

void ClsSpider::ClearFailedUrls() {
    MethodFrame call(*this, "ClearFailedUrls");
    crawl.failed.clear();
}

bool ClsSpider::entryAt(const UrlList& list, int index, std::string& out) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
    out = list[static_cast<size_t>(index)];
    return true;
}

bool ClsSpider::GetUnspideredUrl(int index, std::string& url) const {
    if (index < 0 || static_cast<size_t>(index) >= crawl.unspidered.size()) return false;
    url = crawl.unspidered[static_cast<size_t>(index)];
    return true;
}

bool ClsSpider::CanonicalizeUrl(Text url, std::string& canonical) const {
    canonical = canonicalizeUrl(url);
    return true;
}

bool ClsSpider::GetUrlDomain(Text url, std::string& domain) const {
    domain = VantrelUrl::getDomainFromUrl(url);
    return !domain.empty();
}

bool ClsSpider::GetBaseDomain(Text host, std::string& domain) const {
    domain = VantrelUrl::getBaseDomain(host);
    return true;
}

}  // namespace vantrel
