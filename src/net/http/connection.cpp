#include "net/http/connection.h"

#include "core/log_base.h"
#include "fs/file_sys.h"
#include "fs/io/output_filters.h"
#include "net/http/response_reader.h"
#include "net/tls/cls_tls.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint32_t kQuickCloseWaitMs = 10;

/// Gathers a server's early answer for the time of a send.
class EarlyAnswer final : public SocketDataReceiver {
public:
    EarlyAnswer(HttpResponseReader& reader, SocketParams& params) : reader_(reader), params_(params) {
        params.receiver = this;
    }
    EarlyAnswer(const EarlyAnswer&) = delete;
    ~EarlyAnswer() override { params_.receiver = nullptr; }

    bool receivedWhileSending(ByteView bytes, SocketParams&, LogBase&) override {
        reader_.addReceived(bytes);
        return true;
    }

private:
    HttpResponseReader& reader_;
    SocketParams& params_;
};

void warnOfUnusualPort(const HttpTarget& target, LogBase& log) {
    if (target.port != (target.tls ? HttpTarget::kHttpPort : HttpTarget::kHttpsPort)) return;
    log.LogError(std::string(target.tls ? "SSL on port 80" : "No SSL on port 443") +
                 " is probably incorrect!  Normally HTTP on port 80 is non-SSL and port 443 is for SSL.");
}

}  // namespace

class HttpConnectionRc::BodyOutput final : public _vnOutput {
public:
    BodyOutput(HttpConnectionRc& connection, SocketParams& params) : connection_(connection), params_(params) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override { return connection_.send(bytes, params_, log); }

    HttpConnectionRc& connection_;
    SocketParams& params_;
};

bool HttpConnectionRc::openHttpConnection(_clsTls& settings, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "openHttpConnection");
    settings_ = &settings;
    timeoutMs_ = timeoutMs;
    reused_ = isStillGood(params, log);
    params.initFlags();
    if (reused_) {
        log.LogInfo("Using existing connection.");
    } else {
        quickCloseHttpConnection(params.progress, log);
        if (!connect(settings, params, log)) return false;
    }
    socket_.getConnection()->getUnderlyingSocket().downloadThrottle.setLimit(settings.get_BandwidthThrottleDown());
    return true;
}

bool HttpConnectionRc::isStillGood(SocketParams& params, LogBase& log) {
    // Whatever a server says unasked is a goodbye of one kind or another.
    Socket2* connection = socket_.getConnection();
    LogNull quiet(log);
    return connection && connection->getUnderlyingSocket().wasConnected() && !connection->hasBufferedInput() &&
           !connection->pollDataAvailable(params, quiet) && !params.hasNonTimeoutError();
}

bool HttpConnectionRc::connect(_clsTls& settings, SocketParams& params, LogBase& log) {
    logOpening(settings, log);
    loggedOnAs.reset();
    settings.put_TcpNoDelay(true);
    params.proxyResponseHeader.clear();
    params.sessionToResume = target.tls && tlsSession.isValidForReuse() ? &tlsSession : nullptr;
    const bool connected =
        socket_.socketConnect(target.host, target.port, target.tls, settings, timeoutMs_, params, log);
    params.sessionToResume = nullptr;
    settings.ConnectFailReason = params.connectFailReason;
    if (!connected) {
        tlsSession.clearSessionInfo();
        params.logSocketResults("connect", log);
        return false;
    }

    Socket2& connection = *socket_.getConnection();
    if (target.tls) connection.getSslSessionInfo(tlsSession);
    leadsToProxy_ = settings.hasHttpProxy() && settings.HttpProxyForHttp && !connection.viaProxy();
    if (leadsToProxy_) log.LogInfo("Connecting to the HTTP proxy without using a CONNECT tunnel.");
    VantrelSocket& socket = connection.getUnderlyingSocket();
    socket.setTcpNoDelay(true, log);
    socket.rateMetering = params.progress.hasSink();
    if (log.verbose()) socket.logSocketOptions(log);
    log.LogInfo(target.tls ? "HTTPS secure channel established." : "HTTP connection succeeded.");
    return true;
}

void HttpConnectionRc::logOpening(_clsTls& settings, LogBase& log) const {
    warnOfUnusualPort(target, log);
    const HostAndPort proxy = settings.getEffectiveProxy(target.tls, log);
    if (proxy.host.empty()) {
        log.LogInfo("Opening connection directly to HTTP server.");
    } else {
        log.LogInfo("Opening connection through an HTTP proxy.");
        log.LogData("proxyDomain", proxy.host);
        log.LogDataLong("proxyPort", proxy.port);
    }
    log.LogData("httpHostname", target.host);
    log.LogDataLong("httpPort", target.port);
    log.LogDataBool("tls", target.tls);
    if (!settings.get_ClientIpAddress().empty()) log.LogData("bindIp", settings.get_ClientIpAddress());
    if (!log.verbose()) return;
    log.LogDataBool("bUsingHttpProxy", !proxy.host.empty());
    log.LogData("httpProxyAuthMethod", settings.HttpProxyAuthMethod);
    log.LogDataBool("m_httpProxyTls", settings.ProxyDirectTls);
}

bool HttpConnectionRc::send(ByteView bytes, SocketParams& params, LogBase& log) {
    const bool sent = socket_.sendBytesChunkedLogged(bytes, timeoutMs_, *settings_, params, log);
    flushSessionLog();
    return sent;
}

bool HttpConnectionRc::sendRequestHeader(ByteView bytes, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendRequestHeader");
    const uint64_t start = tickCountMs();
    const bool wasSuspended = std::exchange(params.progress.percentSuspended, true);
    const bool sent = send(bytes, params, log);
    params.progress.percentSuspended = wasSuspended;
    log.LogElapsedMs("sendHeaderElapsedMs", start);
    return sent || log.fail("Failed to send HTTP request header.");
}

bool HttpConnectionRc::sendRequestBody(const HttpRequestData& data, const BodyPlan& plan, HttpResponseReader& reader,
                                       SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendRequestBody");
    if (log.verbose()) {
        log.LogDataLong("idleTimeoutMs", timeoutMs_);
        log.LogDataLong("rqdType", static_cast<int>(plan.kind));
    }
    const uint64_t start = tickCountMs();
    const EarlyAnswer early(reader, params);
    BodyOutput wire(*this, params);
    BufferedOutput output(wire);
    const bool sent = data.genRequestBodyOut(plan, output, params.progress, log) && output.flush(log);
    log.LogElapsedMs("sendBodyElapsedMs", start);
    if (sent) return true;

    // A server that refuses the body may have said why while the send was stuck.
    SocketParams lastLook(params.progress);
    DataBuffer answer;
    LogNull quiet(log);
    if (socket_.rumReceiveBytesOrBuffered(answer, {.timeoutMs = kNoWaitMs}, lastLook, quiet))
        reader.addReceived(answer);
    return log.fail("Failed to send HTTP request body.");
}

void HttpConnectionRc::cleanCloseHttpConnection(uint32_t maxWaitMs, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "cleanCloseHttpConnection", isOpen());
    socket_.closeSocket({.maxWaitMs = maxWaitMs}, progress, log);
}

void HttpConnectionRc::quickCloseHttpConnection(ProgressMonitor& progress, LogBase& log) {
    LogNull quiet(log);
    socket_.closeSocket({.maxWaitMs = kQuickCloseWaitMs}, progress, quiet);
}

void HttpConnectionRc::setSessionLogFilename(std::string_view path) {
    sessionLogFilename_ = path;
    socket_.keepLog = !path.empty();
}

void HttpConnectionRc::flushSessionLog() {
    if (socket_.transcript.empty()) return;
    // A session log that cannot be written must not fail the request.
    LogNull quiet;
    (void)FileSys::appendFile(sessionLogFilename_, socket_.transcript, quiet);
    socket_.transcript.clear();
}

}  // namespace vantrel
