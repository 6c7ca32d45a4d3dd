#include "net/http/http_control.h"

#include "core/log_base.h"

namespace vantrel {

HttpControl::HttpControl() {
    LogNull quiet;
    defaultHeaders.appendNewField("Accept", "*/*", quiet);
    oauth1.rsaKey.setSecure();
    authPrivateKey.setSecure();
}

void HttpControl::logOptions(LogBase& log) const {
    constexpr std::string_view kMethodNames[] = {"", "basic", "digest", "ntlm", "negotiate", "oauth1"};
    LogContextExitor context(log, "HttpOptions");
    log.LogDataBool("AddHostHeader", addHostHeader);
    log.LogDataBool("AllowCookieResponseCaching", allowCookieResponseCaching);
    log.LogDataBool("AllowGzip", allowGzip);
    log.LogData("CookieDir", cookies.cookieDir);
    log.LogDataBool("FollowRedirects", followRedirects);
    log.LogData("Login", login);
    log.LogData("LoginDomain", loginDomain);
    log.LogData("AuthMethod", kMethodNames[static_cast<size_t>(authMethod)]);
    log.LogDataLong("MaxResponseSize", maxResponseSize);
    log.LogDataLong("MaxUrlLen", maxUrlLen);
    log.LogDataLong("ReadTimeoutMs", readTimeoutMs);
    log.LogData("RequiredContentType", requiredContentType);
    log.LogDataBool("SaveCookies", saveCookies);
    log.LogDataBool("SendCookies", sendCookies);
}

}  // namespace vantrel
