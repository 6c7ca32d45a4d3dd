#include "net/socket/proxy_settings.h"

#include "core/log_base.h"
#include "core/registry.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"

namespace vantrel {
namespace {

constexpr int kDefaultProxyPort = 80;

std::optional<ProxySetting> systemProxy(bool tls, LogBase& log) {
    LogContextExitor context(log, "GetIEProxySetting");
    return vnGetIeProxySettings(tls ? "https" : "http", log);
}

}  // namespace

void _clsHttpProxyClient::put_HttpProxyHostname(std::string_view name) {
    httpProxyHostname_ = lowerAscii(name);
    replaceAllOccurances(httpProxyHostname_, "http://", "");
    replaceAllOccurances(httpProxyHostname_, "https://", "");
    removeCharOccurances(httpProxyHostname_, '/');
}

void _clsHttpProxyClient::setProxyHostPort(std::string_view text) {
    const size_t colon = text.find(':');
    const int port = colon == std::string_view::npos ? 0 : intValue(text.substr(colon + 1));
    HttpProxyPort = port > 0 ? port : kDefaultProxyPort;
    httpProxyHostname_ = text.substr(0, colon);
}

bool _clsHttpProxyClient::isChallengeAuthMethod() const {
    const std::string method = lowerAscii(HttpProxyAuthMethod);
    return method == "ntlm" || method == "digest" || method == "negotiate";
}

HostAndPort _clsHttpProxyClient::getEffectiveProxy(bool tls, LogBase& log) {
    const std::optional<ProxySetting> system =
        httpProxyHostname_.empty() && UseIEProxy ? systemProxy(tls, log) : std::nullopt;
    if (system && !system->proxy.empty()) {
        if (log.verbose()) {
            log.LogData("IE_Proxy", system->proxy);
            log.LogDataLong("IE_ProxyEnabled", int{system->enabled});
        }
        if (system->enabled) setProxyHostPort(system->proxy);
    }
    return {httpProxyHostname_, HttpProxyPort};
}

void _clsHttpProxyClient::copyProxySettings(const _clsHttpProxyClient& source) {
    const bool forHttp = HttpProxyForHttp;
    *this = source;
    HttpProxyForHttp = forHttp;
}

}  // namespace vantrel
