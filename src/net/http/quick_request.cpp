// Requests without a body whose response is kept in memory.
#include "core/log_base.h"
#include "net/http/response_body.h"
#include "net/http/url_request.h"

namespace vantrel {
namespace {

class QuickRequest final : public UrlRequest {
public:
    QuickRequest(const HttpCall& call, std::string_view verb, const UrlObject& url, DataBuffer& body,
                 uint64_t resumePoint)
        : UrlRequest({.context = "a_quickReq",
                      .retryContext = "retryAfterLostConnectionDiscovered3",
                      .maxRedirects = 16,
                      .logonFailure = "computeAuthorization failed (3)."},
                     call, verb, url, resumePoint),
          body_(body) {}

    std::optional<std::string> render() {
        const bool tunnels = !http_.ProxyDirectTls && (url_.ssl || http_.isChallengeAuthMethod());
        if (!http_.getEffectiveProxy(url_.ssl, log_).host.empty() && !tunnels) route_.forwardingProxy = &http_;
        auto request = checkUrlLength() ? buildHeader({}) : std::nullopt;
        if (!request) return std::nullopt;
        result_.lastRequestHeader = request->text;
        return std::move(request->text);
    }

private:
    bool exchange() override {
        body_.clear();
        if (isBlankPage()) return true;
        if (!checkUrlLength()) return false;

        const ResponseCache& cache = control_.cache;
        const bool usesCache = verb_ == "GET" && resumePoint_ == 0 && !cache.roots().empty();
        auto cached = usesCache && cache.rules.fetchFromCache ? cache.checkHttpCache(url_.url, log_) : std::nullopt;
        if (cached && !cached->expired) {
            progress_.progressInfo("HttpCacheHit", "Returning page from cache.");
            result_.lastRequestHeader = cached->header.getHeaderText(0, log_);
            answerFrom(std::move(*cached));
            return true;
        }

        if (!ask(cached ? cached->conditionLine() : std::string()) || !receiveBody(body_, resumePoint_)) return false;
        if (cached && result_.status() == httpStatus::kNotModified) {
            LogContextExitor context(log_, "bodyFromCache");
            cache.renew(url_.url, response(), log_);
            answerFrom(std::move(*cached));
        } else if (usesCache && mayBeCached()) {
            cache.updateCache(url_.url, response(), body_, log_);
        }
        return true;
    }

    bool mayBeCached() const {
        const int status = result_.status();
        return control_.cache.rules.updateCache && (status == httpStatus::kOk || status == httpStatus::kNoContent) &&
               (!cookiesStored_ || control_.allowCookieResponseCaching);
    }

    void answerFrom(CachedResponse cached) {
        result_.responseHeader = std::move(cached.header);
        result_.lastFromCache = true;
        body_ = std::move(cached.body);
    }

    DataBuffer& body_;
};

}  // namespace

bool a_quickReq(const HttpCall& call, std::string_view verb, std::string_view url, DataBuffer& body,
                uint64_t resumePoint) {
    UrlObject parsed;
    return parsed.urlObject_loadUrl(url, call.log) && QuickRequest(call, verb, parsed, body, resumePoint).run() &&
           checkUngzipResponse(body, call.result.responseHeader, call.http.control.maxResponseSize, call.progress,
                               call.log);
}

std::optional<std::string> renderQuickRequest(const HttpCall& call, std::string_view verb, std::string_view url) {
    UrlObject parsed;
    DataBuffer noBody;
    if (!parsed.urlObject_loadUrl(url, call.log)) return std::nullopt;
    return QuickRequest(call, verb, parsed, noBody, 0).render();
}

}  // namespace vantrel
