// All else that a request leaves behind besides the body.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mime/http_response_header.h"

namespace vantrel {

struct HttpResult {
    std::string lastRequestHeader;
    std::string finalRedirectUrl;
    bool wasRedirected = false;
    bool redirectFailed = false;
    bool lastFromCache = false;
    HttpResponseHeader responseHeader;

    int status() const { return responseHeader.statusCode; }
    /// Keeps lastRequestHeader.
    void clear();
    /// Also keeps what is known of earlier redirects.
    void clearForRedirect();
    /// The Location field as an absolute URL.
    std::optional<std::string> getRedirectUrl(std::string_view currentUrl, LogBase& log) const;
    static std::string newLocation(std::string_view currentUrl, std::string_view location);
};

}  // namespace vantrel
