#include "net/http/request_loop.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "net/http/header_text.h"
#include "net/url/url.h"
#include "platform/clock.h"

namespace vantrel {

RequestLoop::RequestLoop(const Rules& rules, const HttpTarget& target, _clsHttp& http, HttpResult& result,
                         ProgressMonitor& progress, LogBase& log)
    : http_(http),
      control_(http.control),
      result_(result),
      progress_(progress),
      log_(log),
      params_(progress),
      route_{.target = target, .login = control_.login},
      rules_(rules),
      firstPort_(target.port) {
    if (!control_.password.isEmpty()) route_.password = control_.password.getSecString();
}

void RequestLoop::takeLoginFrom(const UrlObject& url) {
    if (!url.login.empty()) route_.login = url.login;
    if (!url.password.isEmpty()) route_.password = url.password;
}

bool RequestLoop::isHead() const {
    return equalsIgnoreCase(verb(), "HEAD");
}

bool RequestLoop::run() {
    LogContextExitor context(log_, rules_.context);
    http_.ConnectFailReason = 0;
    Next next = Next::again;
    while (next == Next::again) {
        const bool exchanged = exchangeWithRetry();
        if (result_.status() == httpStatus::kProxyAuthenticationRequired) {
            if (adoptProxyAuthMethod(exchanged)) continue;
            if (rules_.needsProxyLogon) return log_.fail("Proxy authentication failed or not satisfied.");
        }
        if (!exchanged) {
            result_.redirectFailed = redirectCount_ > 0;
            next = Next::failed;
        } else {
            next = result_.status() == httpStatus::kUnauthorized ? answerChallenge() : followRedirect();
        }
    }
    if (next == Next::failed) http_.pool.removeNonConnected();
    return next == Next::done;
}

bool RequestLoop::exchangeWithRetry() {
    if (exchangeOnce()) return true;
    if (!connectionWasLost() || !rules_.retriesLostConnection) return false;
    LogContextExitor context(log_, rules_.retryContext);
    return exchangeOnce();
}

bool RequestLoop::exchangeOnce() {
    result_.clearForRedirect();
    connection_ = nullptr;
    reader_.reset();
    cookiesStored_ = false;
    const bool exchanged = exchange();
    if (!connection_) return exchanged;
    if (!exchanged && reader_) connection_->quickCloseHttpConnection(progress_, log_);
    connection_->flushSessionLog();
    connection_->lastUsedTick = tickCountMs();
    return exchanged;
}

bool RequestLoop::connectionWasLost() const {
    // After a timeout the server may still be at work on the request, which must not run twice.
    const bool broken = params_.hasNonTimeoutError() && !params_.timedOut && !params_.aborted;
    return broken && reader_ && !reader_->receivedAnything() && connection_->wasReused();
}

bool RequestLoop::open() {
    connection_ = &http_.connectionTo(route_.target, log_);
    if (connection_->loggedOnAs && connection_->loggedOnAs != qualifiedLogin()) {
        connection_->quickCloseHttpConnection(progress_, log_);
    }
    if (!connection_->openHttpConnection(http_, control_.readTimeoutMs, params_, log_)) {
        if (params_.connectFailReason == connect_fail::kProxyAuthentication && !params_.proxyResponseHeader.empty()) {
            (void)result_.responseHeader.loadResponseHeader(params_.proxyResponseHeader, log_);
        }
        return false;
    }
    if (logsConnectionOn_) connection_->loggedOnAs = qualifiedLogin();
    route_.forwardingProxy = connection_->leadsToProxy() ? &http_ : nullptr;
    return !params_.abortCheck(log_);
}

bool RequestLoop::sendHeader(const RequestText& request, ByteView smallBody) {
    if (log_.verbose()) log_.LogData("requestHeader", maskedRequestHeaderText(request.text));
    if (progress_.hasSink()) {
        progress_.progressInfo("HttpRequestBegin", std::string(verb()) + ',' + currentUrl());
        progress_.progressInfo("RequestHeader", maskedHeaderText(request.text));
    }
    result_.lastRequestHeader = request.text;
    sentTarget_ = request.target;
    reader_.emplace(connection_->input(), control_.readTimeoutMs, params_, log_);

    ByteView bytes = asBytes(request.text);
    DataBuffer joined;
    if (!smallBody.empty()) {
        joined.reserve(bytes.size() + smallBody.size());
        joined.append(bytes);
        joined.append(smallBody);
        bytes = joined;
    }
    progress_.events().HttpBeginSend();
    if (connection_->sendRequestHeader(bytes, params_, log_)) return true;
    progress_.events().HttpEndSend(false);
    return false;
}

bool RequestLoop::receiveHeader() {
    progress_.events().HttpEndSend(true);
    progress_.progressInfo("HttpInfo", "Begin reading response");
    progress_.events().HttpBeginReceive();
    if (reader_->readFinalHeader(result_.responseHeader)) return acceptHeader();
    progress_.events().HttpEndReceive(false);
    return false;
}

bool RequestLoop::acceptHeader() {
    cookiesStored_ = checkSaveCookies();
    progress_.progressInfoInt("HttpStatusCode", result_.status());
    log_.LogDataLong("statusCode", result_.status());
    log_.LogData("statusText", response().statusText);
    if (result_.status() == httpStatus::kUnauthorized) {
        log_.LogInfo(
            "Hint: If using an access token and it previously succeeded, it may be that the token expired and needs "
            "to be refreshed.");
        log_.LogInfo(
            "Hint: In this case, your application can check for a 401 response and try to auto-recover by refreshing "
            "the access token (no user interaction required), and then re-try the request.");
    }
    return !response().isSuccess() || checkRequiredContentType();
}

bool RequestLoop::checkSaveCookies() {
    if (control_.cookies.cookieDir.empty() || !control_.saveCookies || !response().fields.hasField("Set-Cookie")) {
        return false;
    }
    LogContextExitor context(log_, "checkSaveCookies");
    log_.LogInfo("Saving cookies...");
    const std::string& host = route_.target.host;
    log_.LogData("defaultCookieDomain", host);
    const std::vector<_vnCookie> cookies = getCookies(response().fields, host);
    for (const _vnCookie& cookie : cookies) cookie.logCookie(log_);
    control_.cookies.saveCookies(host, cookies, progress_, log_);
    return true;
}

bool RequestLoop::checkRequiredContentType() {
    const std::string_view required = mediaTypeOf(control_.requiredContentType);
    const std::string_view received = mediaTypeOf(response().contentType());
    if (required.empty() || equalsIgnoreCase(required, received)) return true;
    log_.LogError("Content-Type does not match the required content type");
    log_.LogData("requiredContentType", required);
    log_.LogData("receivedContentType", received);
    return false;
}

bool RequestLoop::finishReceiving(bool complete) {
    progress_.events().HttpEndReceive(complete);
    if (!complete) return log_.fail("Failed to read response body.");
    checkCloseConnection();
    return true;
}

void RequestLoop::checkCloseConnection() {
    const MimeHeader& fields = response().fields;
    const bool askProxy = http_.hasHttpProxy() && fields.valueOf("Connection").empty();
    if (fields.hasFieldValueNoCase(askProxy ? "Proxy-Connection" : "Connection", "close")) {
        LogContextExitor context(log_, "checkCloseConnection");
        log_.LogInfo("Response includes connection:close header (or proxy-connection:close header)");
        progress_.progressInfo("HttpInfo", "Connection:close header is present (or proxy-connection:close header)");
        connection_->quickCloseHttpConnection(progress_, log_);
    } else if (!reader_->endedCleanly()) {
        connection_->quickCloseHttpConnection(progress_, log_);
    }
}

bool RequestLoop::adoptProxyAuthMethod(bool exchanged) {
    const auto challenge = response().getProxyAuthMethod();
    if (!challenge || (!exchanged && !rules_.needsProxyLogon)) return false;
    // What comes through a tunnel is the server's word, which must not weaken the logon to the proxy.
    if (reader_ && !route_.forwardingProxy && !http_.getEffectiveProxy(route_.target.tls, log_).host.empty())
        return false;
    log_.LogData(rules_.needsProxyLogon ? "proxyAuthMethodRequired1" : "proxyAuthMethodRequired2", *challenge);
    http_.HttpProxyAuthMethod = lowerAscii(firstWord(*challenge));
    if (std::exchange(proxyRetried_, true)) return false;
    log_.LogInfo("Retrying the HTTP request with the indicated proxy authentication method.");
    if (connection_) connection_->quickCloseHttpConnection(progress_, log_);
    return true;
}

RequestLoop::Next RequestLoop::answerChallenge() {
    if (!logon_) logon_.emplace();
    if (logon_->isOver()) return Next::done;
    auto answer =
        logon_->computeAuthorization({route_, control_.loginDomain, verb(), sentTarget_, response()}, progress_, log_);
    if (!answer) {
        log_.LogError(rules_.logonFailure);
        return Next::done;
    }
    if (answer->scheme == HttpLogon::Scheme::basic) {
        if (!rules_.answersBasicChallenge) return Next::done;
        if (!route_.target.tls) {
            log_.LogError("Cannot automatically choose non-secure Basic authentication for non-SSL/TLS connections..");
            log_.LogError("Set the BasicAuth property to explicitly request Basic authentication.");
            return Next::done;
        }
    }
    route_.authorization = std::move(answer->value);
    authOnly_ = answer->opensExchange;
    logsConnectionOn_ = answer->scheme == HttpLogon::Scheme::ntlm || answer->scheme == HttpLogon::Scheme::negotiate;
    return Next::again;
}

RequestLoop::Next RequestLoop::followRedirect() {
    if (!response().isRedirect()) return Next::done;
    const std::string from = currentUrl();
    const auto to = result_.getRedirectUrl(from, log_);
    if (to) result_.finalRedirectUrl = *to;
    if (!control_.followRedirects || isHead()) return Next::done;
    if (!to) return failRedirect(rules_.noLocation);

    result_.wasRedirected = true;
    progress_.progressInfo("HttpRedirect", maskedUrl(response().fields.valueOf("Location")));
    if (progress_.events().HttpRedirect(from, *to)) return failRedirect("Redirect aborted by application callback.");
    log_.LogDataLong("redirectCount", ++redirectCount_);
    if (redirectCount_ > rules_.maxRedirects) {
        return failRedirect("Redirect count is greater than " + std::to_string(rules_.maxRedirects) +
                            ", no longer following redirects.");
    }
    UrlObject url;
    const std::string_view withoutFragment = std::string_view(*to).substr(0, to->find('#'));
    if (!url.urlObject_loadUrl(withoutFragment, log_)) return failRedirect(rules_.badLocation);
    moveTo(url);
    redirectTo(url, result_.status());
    return Next::again;
}

RequestLoop::Next RequestLoop::failRedirect(std::string_view reason) {
    log_.LogError(reason);
    result_.redirectFailed = true;
    return Next::failed;
}

void RequestLoop::moveTo(const UrlObject& url) {
    const HttpTarget target = HttpTarget::of(url);
    const bool otherHost = !equalsIgnoreCase(target.host, route_.target.host);
    const bool otherPort = target.port != route_.target.port;
    const bool leavesTls = route_.target.tls && !target.tls;
    if (otherHost) {
        log_.LogInfo("Redirecting to a different host...");
        log_.LogData("formerHost", route_.target.host);
        log_.LogData("newHost", target.host);
    } else if (otherPort || leavesTls) {
        log_.LogInfo("Redirecting to another port or to a plain connection, where the credentials are not sent.");
    }
    if (otherHost) {
        route_.foreignHost = true;
        if (rules_.forgetsCredentials) forgetCredentials();
    }
    // A password never goes where anyone could read it, nor to another server.
    if (otherHost || otherPort || leavesTls) {
        route_.login.clear();
        route_.password.clear();
    }
    route_.otherPort = target.port != firstPort_;
    route_.moved = route_.moved || target != route_.target;
    route_.leftTls = !target.tls && (route_.leftTls || route_.target.tls);
    route_.target = target;
    takeLoginFrom(url);
    if (!url.login.empty() || !url.password.isEmpty()) route_.loginFromServer = true;
    // The new URL may demand a logon of its own.
    route_.authorization.clear();
    logon_.reset();
    authOnly_ = logsConnectionOn_ = false;
}

void RequestLoop::forgetCredentials() {
    if (control_.defaultHeaders.hasField("Authorization")) {
        log_.LogInfo("Removing Authorization header..");
        control_.defaultHeaders.removeField("Authorization");
    }
    if (!control_.authToken.isEmpty()) {
        log_.LogInfo("Clearing Auth Bearer Token..");
        control_.authToken.secureClear();
    }
}

}  // namespace vantrel
