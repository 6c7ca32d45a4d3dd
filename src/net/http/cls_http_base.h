// What every class that makes HTTP requests has: a mixin that stands beside ClsBase.
#pragma once

#include "core/hash_map.h"
#include "net/http/connection_pool.h"
#include "net/http/http_control.h"
#include "net/http/response_header.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

/// Its binding rows are in api/http/http_members.h.
class _clsHttp : public _clsTls {
public:
    HttpControl control;
    HttpConnPool pool;
    /// The values of the {$name} placeholders in URLs.
    _vnHashMap urlVars;

    // Of the last request
    HttpResult lastResult;
    std::string LastResponseBody;
    /// Keeps LastResponseBody even for a large body.
    bool KeepResponseBody = false;

    bool get_MimicIE() const { return mimicIE_; }
    void put_MimicIE(bool on);
    bool get_MimicFireFox() const { return mimicFireFox_; }
    void put_MimicFireFox(bool on);
    std::string_view get_AuthToken() const { return control.authToken; }
    /// Drops a leading "Authorization:" and "Bearer".
    void put_AuthToken(std::string_view token);
    std::string get_Password() const { return control.password.getSecString().getUtf8(); }
    void put_Password(std::string_view password) { control.password.setSecString(password); }
    /// In seconds.
    int get_ReadTimeout() const { return static_cast<int>(control.readTimeoutMs / 1000); }
    void put_ReadTimeout(int seconds);
    void put_CacheDir(std::string_view directory);

    /// Sets a default field; an empty value removes it.
    void setRequestHeader(std::string_view name, std::string_view value);
    void clearLastResult();
    void closeAllConnections(ProgressMonitor& progress, LogBase& log);
    void tlsSettingsChanged(LogBase& log) override;
    /// From the pool, which is emptied first if the road to servers has changed.
    HttpConnectionRc& connectionTo(const HttpTarget& target, LogBase& log);

    /// The trimmed URL with its placeholders filled.
    std::string substitutedUrl(std::string_view url) const;
    /// A request without a body whose response is text. A status of 400 or more is a failure that still gives the text.
    [[nodiscard]] bool httpRequestStr(std::string_view verb, std::string_view url, std::string& text,
                                      ProgressMonitor& progress, LogBase& log);
    /// The same, tried again as a browser when the answer looks like that of a filter against robots.
    [[nodiscard]] bool getWithBotRetry(std::string_view verb, std::string_view url, std::string& text,
                                       ProgressMonitor& progress, LogBase& log);

    /// Hints at LoginDomain when the login has a backslash.
    void PossibleLoginDomainError(LogBase& log) const;

protected:
    /// What every request begins with.
    void beginRequest(LogBase& log);
    bool keepsBodyOfSize(size_t size) const;

private:
    void addWhereAbsent(std::string_view name, std::string_view value);
    bool looksLikeBotFilter(LogBase& log) const;

    /// The settings with which the pooled connections were made.
    _clsTcp pooledWith_;
    bool mimicIE_ = false;
    bool mimicFireFox_ = false;
};

}  // namespace vantrel
