// The part that quick requests and downloads share: a request that is a verb and a URL.
#pragma once

#include "net/http/request_loop.h"
#include "net/http/requests.h"
#include "net/url/url.h"

namespace vantrel {

class UrlRequest : public RequestLoop {
protected:
    UrlRequest(const Rules& rules, const HttpCall& call, std::string_view verb, const UrlObject& url,
               uint64_t resumePoint);

    std::string_view verb() const override { return verb_; }
    std::string currentUrl() const override { return url_.url; }
    void redirectTo(const UrlObject& url, int) override { url_ = url; }

    bool isBlankPage();
    bool checkUrlLength();
    /// `extraLines` are whole header lines.
    std::optional<RequestText> buildHeader(std::string extraLines);
    /// All of an exchange up to the body of the response.
    bool ask(std::string extraLines);

    const std::string_view verb_;
    UrlObject url_;
    const uint64_t resumePoint_;
};

/// Whether a 206 to a request with that resume point goes on where it should. Any other status passes.
[[nodiscard]] bool checkResumedRange(const HttpResponseHeader& response, uint64_t resumePoint, LogBase& log);

}  // namespace vantrel
