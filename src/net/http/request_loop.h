// What every kind of request goes through: one exchange after another, until a response is final.
#pragma once

#include "net/http/authorization.h"
#include "net/http/cls_http_base.h"
#include "net/http/connection.h"
#include "net/http/response_reader.h"

namespace vantrel {

/// Repeats a request when a kept connection turns out dead, when a proxy or the server demands a logon, and when the
/// server redirects. A subclass says what one exchange is, out of the steps below. Made for one request.
class RequestLoop {
public:
    virtual ~RequestLoop() = default;

    /// True when there is a final response, of whatever status.
    [[nodiscard]] bool run();

protected:
    /// Where the kinds of request differ.
    struct Rules {
        std::string_view context;
        std::string_view retryContext;
        int maxRedirects = 9;
        bool retriesLostConnection = true;
        bool answersBasicChallenge = true;
        /// A redirect to another host takes the Authorization field and the token out of the settings.
        bool forgetsCredentials = true;
        /// A 407 that remains is a failure, and one to a CONNECT is retried like any other.
        bool needsProxyLogon = false;
        std::string_view logonFailure;
        std::string_view noLocation = "Failed to get redirect URL.";
        std::string_view badLocation = "Redirect URL is invalid.";
    };

    RequestLoop(const Rules& rules, const HttpTarget& target, _clsHttp& http, HttpResult& result,
                ProgressMonitor& progress, LogBase& log);

    /// Sends the request along route_ and reads its response into result_.
    virtual bool exchange() = 0;
    virtual std::string_view verb() const = 0;
    virtual std::string currentUrl() const = 0;
    /// Turns the request into the one that follows a redirect with that status.
    virtual void redirectTo(const UrlObject& url, int status) = 0;

    /// The credentials of a URL serve this request only.
    void takeLoginFrom(const UrlObject& url);

    // The steps of an exchange
    bool open();
    RequestHeaderWriter headerWriter() { return {control_, route_, progress_, log_}; }
    /// A small body goes out with the header, in one piece.
    bool sendHeader(const RequestText& request, ByteView smallBody = {});
    /// Reads the final header, then acceptHeader.
    bool receiveHeader();
    /// Stores the cookies, logs the status and applies RequiredContentType.
    bool acceptHeader();
    /// Into a DataBuffer or an output. Closes the connection if it cannot carry another request.
    template <class Destination>
    bool receiveBody(Destination& destination, uint64_t resumePoint = 0) {
        const BodyLimits limits{control_.maxResponseSize, control_.percentDoneOnResponse, resumePoint};
        return finishReceiving(isHead() || reader_->readResponseBody(response(), destination, limits));
    }

    const HttpResponseHeader& response() const { return result_.responseHeader; }
    bool isHead() const;

    _clsHttp& http_;
    HttpControl& control_;
    HttpResult& result_;
    ProgressMonitor& progress_;
    LogBase& log_;
    SocketParams params_;
    RequestRoute route_;
    HttpConnectionRc* connection_ = nullptr;
    std::optional<HttpResponseReader> reader_;
    /// The next request only opens a logon.
    bool authOnly_ = false;
    bool cookiesStored_ = false;

private:
    enum class Next { done, again, failed };

    bool exchangeOnce();
    bool exchangeWithRetry();
    bool connectionWasLost() const;
    std::string qualifiedLogin() const { return control_.loginDomain + '\\' + route_.login; }
    bool finishReceiving(bool complete);
    bool checkSaveCookies();
    bool checkRequiredContentType();
    void checkCloseConnection();
    bool adoptProxyAuthMethod(bool exchanged);
    Next answerChallenge();
    Next followRedirect();
    Next failRedirect(std::string_view reason);
    void moveTo(const UrlObject& url);
    void forgetCredentials();

    const Rules rules_;
    std::optional<HttpLogon> logon_;
    /// The path and query that were last sent.
    std::string sentTarget_;
    int redirectCount_ = 0;
    const int firstPort_;
    bool logsConnectionOn_ = false;
    bool proxyRetried_ = false;
};

}  // namespace vantrel
