#include "net/http/url_request.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/http/header_text.h"

namespace vantrel {

UrlRequest::UrlRequest(const Rules& rules, const HttpCall& call, std::string_view verb, const UrlObject& url,
                       uint64_t resumePoint)
    : RequestLoop(rules, HttpTarget::of(url), call.http, call.result, call.progress, call.log),
      verb_(verb),
      url_(url),
      resumePoint_(resumePoint) {
    takeLoginFrom(url);
}

bool UrlRequest::isBlankPage() {
    if (!containsSubstringNoCase(url_.url, "about:blank")) return false;
    log_.LogInfo("Skipping about:blank");
    return true;
}

bool UrlRequest::checkUrlLength() {
    if (log_.verbose()) {
        log_.LogData("httpVerb", verb_);
        log_.LogData("url", maskedUrl(url_.url));
    }
    if (url_.url.size() <= control_.maxUrlLen) return true;
    log_.LogError("URL is longer than the maximum allowed length.");
    log_.LogDataLong("maxUrlLen", control_.maxUrlLen);
    return false;
}

std::optional<RequestText> UrlRequest::buildHeader(std::string extraLines) {
    if (resumePoint_ > 0) appendHeaderLine(extraLines, "Range", "bytes=" + std::to_string(resumePoint_) + '-');
    auto request = headerWriter().buildQuickRequest({verb_, url_.path, url_.query, extraLines});
    if (!request) log_.LogError("Failed to build request header.");
    return request;
}

bool UrlRequest::ask(std::string extraLines) {
    if (!open()) return false;
    const auto request = buildHeader(std::move(extraLines));
    return request && sendHeader(*request) && receiveHeader() && checkResumedRange(response(), resumePoint_, log_);
}

bool checkResumedRange(const HttpResponseHeader& response, uint64_t resumePoint, LogBase& log) {
    if (resumePoint == 0 || response.statusCode != httpStatus::kPartialContent) return true;
    const std::string_view range = response.fields.valueOf("Content-Range");
    const size_t digits = range.find_first_of("0123456789");
    if (digits == range.npos || parseUnsigned(leadingDigits(range.substr(digits))) == resumePoint) return true;
    log.LogData("contentRange", range);
    return log.fail("The server did not resume at the requested position.");
}

}  // namespace vantrel
