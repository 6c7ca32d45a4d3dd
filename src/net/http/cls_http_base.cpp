#include "net/http/cls_http_base.h"

#include <tuple>

#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "net/http/requests.h"
#include "net/http/response_body.h"

namespace vantrel {
namespace {

constexpr size_t kLargestKeptBody = 65536;

/// The settings that a live connection cannot follow.
auto roadOf(const _clsTcp& settings) {
    using Text = std::string_view;
    return std::tuple(Text(settings.get_HttpProxyHostname()), settings.HttpProxyPort, Text(settings.HttpProxyUsername),
                      Text(settings.HttpProxyPassword), Text(settings.HttpProxyDomain),
                      Text(settings.HttpProxyAuthMethod), settings.ProxyDirectTls, settings.UseIEProxy,
                      settings.get_SocksVersion(), Text(settings.SocksHostname), settings.SocksPort,
                      Text(settings.SocksUsername), Text(settings.SocksPassword), Text(settings.get_ClientIpAddress()),
                      settings.PreferIpv6, settings.chosenRcvBuf(), settings.chosenSndBuf());
}

std::string_view withoutWord(std::string_view text, std::string_view word, std::string_view lowerCaseWord) {
    return trimmed(text.starts_with(word) || text.starts_with(lowerCaseWord) ? text.substr(word.size()) : text);
}

}  // namespace

void _clsHttp::put_MimicIE(bool on) {
    mimicIE_ = on;
    if (!on) return setRequestHeader("User-Agent", "");
    mimicFireFox_ = false;
    addWhereAbsent("Connection", "keep-alive");
    addWhereAbsent("DNT", "1");
    addWhereAbsent("Upgrade-Insecure-Requests", "1");
    setRequestHeader("User-Agent",
                     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/92.0.4515.159 Safari/537.36 Edg/92.0.902.84");
    setRequestHeader("Accept",
                     "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
                     "application/signed-exchange;v=b3;q=0.9");
    control.allowGzip = true;
    addWhereAbsent("Accept-Encoding", "gzip, deflate");
    addWhereAbsent("Accept-Language", "en-US,en;q=0.9");
}

void _clsHttp::put_MimicFireFox(bool on) {
    mimicFireFox_ = on;
    if (!on) return setRequestHeader("User-Agent", "");
    mimicIE_ = false;
    setRequestHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:91.0) Gecko/20100101 Firefox/91.0");
    setRequestHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8");
    addWhereAbsent("Accept-Language", "en-US,en;q=0.5");
    addWhereAbsent("Connection", "keep-alive");
    addWhereAbsent("Upgrade-Insecure-Requests", "1");
}

void _clsHttp::addWhereAbsent(std::string_view name, std::string_view value) {
    if (!control.defaultHeaders.hasField(name)) setRequestHeader(name, value);
}

void _clsHttp::put_AuthToken(std::string_view token) {
    token = withoutWord(trimmed(token), "Authorization:", "authorization:");
    control.authToken.setFromUtf8(withoutWord(token, "Bearer", "bearer"));
}

void _clsHttp::put_ReadTimeout(int seconds) {
    control.readTimeoutMs = vnUint64ToUint32OrMax(uint64_t{static_cast<uint32_t>(seconds)} * 1000);
}

void _clsHttp::put_CacheDir(std::string_view directory) {
    control.cache.clearRoots();
    control.cache.addRoot(directory);
}

void _clsHttp::setRequestHeader(std::string_view name, std::string_view value) {
    LogNull quiet;
    control.defaultHeaders.replaceOrAddField(name, value, quiet);
}

void _clsHttp::clearLastResult() {
    lastResult.clear();
    LastResponseBody.clear();
}

void _clsHttp::closeAllConnections(ProgressMonitor& progress, LogBase& log) {
    pool.removeAllHttpConnections(containsSubstring(log.uncommonOptions(), "QuickDisconnect"), progress, log);
}

void _clsHttp::tlsSettingsChanged(LogBase& log) {
    ProgressMonitor noProgress;
    closeAllConnections(noProgress, log);
    pool.clearRecentTlsSessions();
}

HttpConnectionRc& _clsHttp::connectionTo(const HttpTarget& target, LogBase& log) {
    if (roadOf(*this) != roadOf(pooledWith_)) {
        tlsSettingsChanged(log);
        pooledWith_ = *this;
    }
    return pool.findAddHttpConn(target, log);
}

std::string _clsHttp::substitutedUrl(std::string_view url) const {
    std::string text(trimmed(url));
    substituteVars(text, urlVars, ValueEscaping::Url);
    return text;
}

void _clsHttp::beginRequest(LogBase& log) {
    PossibleLoginDomainError(log);
    clearLastResult();
    if (!pool.sessionLogFilename.empty()) log.LogData("sessionLogFilename", pool.sessionLogFilename);
}

bool _clsHttp::keepsBodyOfSize(size_t size) const {
    return KeepResponseBody || size <= kLargestKeptBody;
}

bool _clsHttp::httpRequestStr(std::string_view verb, std::string_view url, std::string& text, ProgressMonitor& progress,
                              LogBase& log) {
    LogContextExitor context(log, "httpRequestStr");
    beginRequest(log);
    DataBuffer body;
    const bool received = a_quickReq({*this, lastResult, progress, log}, verb, substitutedUrl(url), body);
    text = convertResponseBodyToUtf8(body, lastResult.responseHeader, log);
    if (keepsBodyOfSize(text.size())) LastResponseBody = text;
    if (!received) return false;
    progress.consumeRemaining(log);
    return !lastResult.responseHeader.isError() || log.fail("Returning failed status because of HTTP response code.");
}

bool _clsHttp::getWithBotRetry(std::string_view verb, std::string_view url, std::string& text,
                               ProgressMonitor& progress, LogBase& log) {
    if (httpRequestStr(verb, url, text, progress, log)) return true;
    if (mimicIE_ || mimicFireFox_ || !looksLikeBotFilter(log)) return false;
    closeAllConnections(progress, log);
    put_MimicFireFox(true);
    return httpRequestStr(verb, url, text, progress, log);
}

bool _clsHttp::looksLikeBotFilter(LogBase& log) const {
    const std::string header = lastResult.responseHeader.getHeaderText(0, log);
    if (lastResult.status() == httpStatus::kForbidden) return containsSubstring(header, "X-Azure-Ref");
    return lastResult.status() == httpStatus::kBadRequest &&
           (containsSubstring(header, "Server: openresty") || containsSubstring(header, "X-XSS-Protection"));
}

void _clsHttp::PossibleLoginDomainError(LogBase& log) const {
    const auto halves = splitAtChar(control.login, '\\');
    if (!halves) return;
    LogContextExitor context(log, "PossibleLoginDomainError");
    log.LogInfo("Warning: Your Login seems to contain a domain part.");
    log.LogData("loginValue", control.login);
    log.LogInfo(
        "If an NTLM authentication failure occurs, try setting the LoginDomain and Login properties as follows:");
    log.LogInfo("Set http.LoginDomain = \"" + std::string(halves->first) + '"');
    log.LogInfo("Set http.Login = \"" + std::string(halves->second) + '"');
}

}  // namespace vantrel
