// Composed requests, which may have a body.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "fs/file_sys.h"
#include "fs/io/output_file.h"
#include "net/http/request_loop.h"
#include "net/http/requests.h"
#include "net/http/response_body.h"
#include "net/url/url.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint64_t kMaxSmallBodySize = 32 * 1024;
constexpr size_t kMaxLoggedErrorBody = 8192;
/// Keeps percent done short of completion until the response has come.
constexpr int64_t kProgressForResponse = 512;

class FullRequest final : public RequestLoop {
public:
    FullRequest(const HttpCall& call, const HttpTarget& target, _vnHttpRequest& request, DataBuffer& body)
        : RequestLoop({.context = "a_synchronousRequest",
                       .retryContext = "retryAfterLostConnectionDiscovered2",
                       .retriesLostConnection = !call.log.hasUncommonOption("NoHttpRetryAfterLostConnection"),
                       .needsProxyLogon = true,
                       .logonFailure = "computeAuthorization failed (2).",
                       .noLocation = "Failed to get redirect location.",
                       .badLocation = "Invalid redirect URL."},
                      target, call.http, call.result, call.progress, call.log),
          request_(request),
          body_(body),
          callersVerb_(request.verb),
          callersPath_(request.path) {}

    ~FullRequest() override {
        request_.verb = std::move(callersVerb_);
        request_.path = std::move(callersPath_);
        if (callersData_) request_.data = std::move(*callersData_);
    }

private:
    enum class Expected { goOn, refused, failed };

    std::string_view verb() const override { return request_.getRequestVerb(); }
    std::string currentUrl() const override { return route_.target.urlOf(request_.path); }

    void redirectTo(const UrlObject& url, int status) override {
        if (log_.verbose()) log_.LogData("redirectVerb", control_.redirectVerb);
        request_.path = url.getPathWithQuery();
        if (status != httpStatus::kFound || control_.redirectVerb.empty()) return;
        request_.verb = control_.redirectVerb;
        if (request_.verb == "GET" && !callersData_) callersData_ = std::exchange(request_.data, {});
    }

    bool exchange() override {
        LogContextExitor context(log_, "fullHttpRequest");
        body_.clear();
        log_.LogData("domain", route_.target.host);
        log_.LogDataLong("port", route_.target.port);
        log_.LogDataBool("ssl", route_.target.tls);
        const uint64_t start = tickCountMs();
        if (!open()) return false;
        log_.LogElapsedMs("connectTime", start);

        const auto text = headerWriter().generateRequestHeader(request_, authOnly_);
        if (!text) return false;
        const auto size = static_cast<int64_t>(text->text.size() + text->body.length);
        progress_.progressInfoInt("StartSendingRequest", size);
        if (!control_.percentDoneOnResponse) progress_.progressReset(size + kProgressForResponse, log_);
        return expectsContinue() ? sendOnceAllowed(*text) : sendAtOnce(*text);
    }

    bool expectsContinue() const { return containsSubstringNoCase(request_.header.valueOf("Expect"), "100-continue"); }

    bool sendAtOnce(const RequestText& text) {
        if (text.body.length > kMaxSmallBodySize) return sendHeader(text) && sendBodyAndReceive(text.body);
        DataBuffer smallBody;
        OutputDataBuffer output(smallBody);
        return request_.data.genRequestBodyOut(text.body, output, progress_, log_) && sendHeader(text, smallBody) &&
               receiveHeader() && receiveResponseBody();
    }

    bool sendOnceAllowed(const RequestText& text) {
        if (!sendHeader(text)) return false;
        const Expected expected = awaitContinue();
        if (expected == Expected::failed) return false;
        if (expected == Expected::goOn) {
            progress_.events().HttpBeginSend();
            return sendBodyAndReceive(text.body);
        }
        const bool received = acceptHeader() && receiveResponseBody();
        // The server may still be waiting for the body that was announced.
        if (text.body.length > 0) connection_->quickCloseHttpConnection(progress_, log_);
        return received;
    }

    Expected awaitContinue() {
        LogContextExitor context(log_, "expect100Continue");
        progress_.progressInfo("HttpInfo", "Begin reading 100-continue response.");
        progress_.events().HttpEndSend(true);
        progress_.events().HttpBeginReceive();
        HttpResponseHeader header;
        const bool received = reader_->readResponseHeader(header);
        progress_.events().HttpEndReceive(received);
        if (!received) {
            if (!params_.hasOnlyTimeout()) return Expected::failed;
            log_.LogError("Failed to receive the 100-continue response, continuing anyway...");
            return Expected::goOn;
        }
        result_.responseHeader = std::move(header);
        if (!response().isInterim()) return Expected::refused;
        acceptHeader();
        result_.responseHeader.clear();
        return Expected::goOn;
    }

    bool sendBodyAndReceive(const BodyPlan& plan) {
        if (connection_->sendRequestBody(request_.data, plan, *reader_, params_, log_)) {
            return receiveHeader() && receiveResponseBody();
        }
        log_.LogError("sendRequestBody failed.");
        log_.LogDataLong("numBytesReceivedWhileSending", reader_->unread().size());
        progress_.events().HttpEndSend(false);
        if (params_.checkAbort(log_)) return false;
        connection_->quickCloseHttpConnection(progress_, log_);
        return takeEarlyAnswer();
    }

    /// What the server said before it stopped listening is its response, even if the body of that is cut short.
    bool takeEarlyAnswer() {
        if (!reader_->hasHeader() || !reader_->readFinalHeader(result_.responseHeader)) return false;
        log_.LogData("responseReceivedWhileSending", response().statusLine);
        if (!acceptHeader()) return false;
        const ScopedSilence silence(log_);
        (void)reader_->readResponseBody(response(), body_, {.maxSize = control_.maxResponseSize});
        (void)checkUngzipResponse(body_, response(), control_.maxResponseSize, progress_, log_);
        return true;
    }

    bool receiveResponseBody() {
        const std::string& path = control_.streamResponseBodyPath;
        if (!path.empty() && !isHead()) return receiveIntoFile(path);
        if (!receiveBody(body_)) return false;
        if (log_.verbose()) log_.LogDataLong("responseBodySize", body_.size());
        if (!checkUngzipResponse(body_, response(), control_.maxResponseSize, progress_, log_))
            return log_.fail("Failed to ungzip response body.");
        if (response().isError() && !body_.empty() && (log_.verbose() || body_.size() <= kMaxLoggedErrorBody)) {
            log_.LogData("errResponseBody3", repairedUtf8(std::string(body_.text())));
        }
        return true;
    }

    bool receiveIntoFile(const std::string& path) {
        if (log_.verbose()) log_.LogData("streamResponseBodyPath", path);
        const bool existed = FileSys::fileExists(path);
        bool received = false;
        {
            OutputFile file;
            received = file.createFile(path, log_) && receiveBody(file) && file.closeOutputFile(log_);
        }
        // A body cut short leaves no file where there was none.
        if (!received && !existed && FileSys::fileExists(path)) {
            log_.LogInfo("Removing the part of the response body that was received.");
            (void)FileSys::deleteFile(path, log_);
        }
        if (!received) return false;
        return ungzipResponseFile(path, 0, response(), log_) || log_.fail("Failed to ungzip response body.");
    }

    _vnHttpRequest& request_;
    DataBuffer& body_;
    // Redirects change the request, which the caller gets back as it was.
    std::string callersVerb_;
    std::string callersPath_;
    std::optional<HttpRequestData> callersData_;
};

}  // namespace

bool a_synchronousRequest(const HttpCall& call, const HttpTarget& target, _vnHttpRequest& request, DataBuffer& body) {
    if (target.host.empty()) return call.log.fail("No domain");
    const HttpTarget server{lowerAscii(target.host), target.port == 0 ? HttpTarget::kHttpPort : target.port,
                            target.tls};
    return FullRequest(call, server, request, body).run();
}

}  // namespace vantrel
