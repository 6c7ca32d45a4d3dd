// Getting a connection, handing it on and ending it, and the settings that reach it.
#include "api/net/cls_socket.h"

#include <algorithm>

#include "core/ascii.h"
#include "net/url/url.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

using Header = MethodFrame::Header;

constexpr uint32_t kShortestConnectWaitMs = 100;

bool looksLikeUrl(std::string_view text) {
    return text.starts_with("https://") || text.starts_with("http://") || text.starts_with("wss://") ||
           text.starts_with("ws://");
}

std::optional<std::string> hostToConnectTo(std::string_view hostname, LogBase& log) {
    if (!looksLikeUrl(hostname)) return std::string(hostname);
    log.LogError("The 1st arg SHOULD be a hostname (i.e. a domain name or IP address).  It should NOT be a URL.");
    UrlObject url;
    const bool parsed = url.urlObject_loadUrl(hostname, log);
    log.LogData("arg1", url.url);
    if (!parsed) return log.fail("Sorry, unable to parse the malformed URL that was passed in arg1.");
    log.LogData("extractedHostname", url.host);
    return url.host;
}

}  // namespace

int ClsSocket::failReasonOf(const SocketParams& params) {
    if (params.timedOut) return kTimedOut;
    if (params.aborted) return kAborted;
    if (params.socketErrorKind == SocketErrorKind::resetByPeer) return kResetByPeer;
    if (params.socketErrorKind == SocketErrorKind::abortedLocally) return kAbortedLocally;
    if (params.fatalError) return kFatalError;
    return params.connectionClosed ? kConnectionClosed : 0;
}

bool ClsSocket::checkConnection(std::atomic<int>& failReason, LogBase& log) {
    if (connection_) return true;
    failReason = kNoConnection;
    return log.fail("No connection is established");
}

bool ClsSocket::finishMethod(MethodFrame& call, bool success) {
    LastMethodFailed = !success;
    return call.finish(success);
}

void ClsSocket::setConnection(Ref<Socket2> connection, int listenPort) {
    connection_ = std::move(connection);
    ListenPort = listenPort;
}

void ClsSocket::applySettings(LogBase& log) {
    VantrelSocket& socket = *carrier();
    socket.setSoSndBuf(chosenSndBuf(), log);
    socket.setSoRcvBuf(chosenRcvBuf(), log);
    socket.setTcpNoDelay(get_TcpNoDelay(), log);
    socket.setKeepAlive(keepAlive_);
    socket.rateMetering = true;
    connection_->idleTimeoutMs = maxReadIdleMs_.load();
}

bool ClsSocket::checkRecreate(LogBase& log) {
    if (isInUse()) return log.fail("Cannot recreate socket because it is in use.");
    setConnection(makeRef<Socket2>());
    applySettings(log);
    return true;
}

void ClsSocket::dropDeadConnection(const SocketParams& params, LogBase& log) {
    if (!connection_ || carrier()->isListening()) return;
    if (params.connectionClosed || !connection_->isSock2Connected(log)) setConnection(nullptr);
}

bool ClsSocket::Connect(std::string_view hostname, int port, bool ssl, uint32_t maxWaitMs) {
    Call call(*this, "Connect_Socket");
    if (port == 0) {
        call.log().LogError(
            "Warning: Trying to connect to port 0 will likely cause the error: WSAEADDRNOTAVAIL Cannot assign "
            "requested address");
    }
    if (maxWaitMs != 0) maxWaitMs = std::max(maxWaitMs, kShortestConnectWaitMs);
    return call.finish(clsSocketConnect(hostname, port, ssl, maxWaitMs, call.params, call.log()));
}

bool ClsSocket::clsSocketConnect(std::string_view hostname, int port, bool tls, uint32_t maxWaitMs,
                                 SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "clsSocketConnect");
    const auto fail = [&](int reason) {
        ConnectFailReason = reason;
        LastMethodFailed = true;
        return log.fail("Failed.");
    };
    LastMethodFailed = false;
    ConnectFailReason = 0;
    const std::optional<std::string> host = hostToConnectTo(hostname, log);
    if (!host) return fail(connect_fail::kMalformedUrl);
    log.LogData("hostname", *host);
    log.LogDataLong("port", port);
    log.LogDataBool("tls", tls);
    log.LogDataLong("maxWaitMs", maxWaitMs);
    // An attached SSH tunnel stays: the connect opens a channel of it.
    const bool tunnel = keepsSshTunnel();
    if (!tunnel && !checkRecreate(log)) return fail(connect_fail::kInternalError);
    if (tunnel) connection_->idleTimeoutMs = maxReadIdleMs_.load();

    const ResetToFalse guard(connecting_);
    ConnectTimeoutMs = maxWaitMs;
    if (log.verbose()) log.LogDataLong("maxReadIdleMs", maxReadIdleMs_.load());
    if (!connectOrResume(*host, port, tls, params, log)) {
        if (!tunnel) setConnection(nullptr);
        return fail(params.connectFailReason);
    }
    lastConnectedHost_ = *host;
    lastConnectedPort_ = port;
    carrier()->logSocketOptions(log);
    log.LogInfo("Success.");
    return true;
}

bool ClsSocket::prepareToListen(LogBase& log) {
    if (!checkRecreate(log)) return false;
    carrier()->setReuseAddr(SoReuseAddr);
    connection_->initSslServer(tlsServer_);
    return true;
}

bool ClsSocket::BindAndListen(int port, int backlog) {
    Call call(*this, "BindAndListen");
    LogBase& log = call.log();
    LogContextExitor context(log, "bindAndListen");
    log.LogDataLong("port", port);
    log.LogDataLong("backlog", backlog);
    if (!prepareToListen(log)) return finishMethod(call, false);
    const std::optional<int> bound = carrier()->listenOnPort(*this, port, backlog, call.params, log);
    log.LogDataLong("listenPort", bound.value_or(port));
    ListenPort = bound.value_or(0);
    return finishMethod(call, bound.has_value());
}

int ClsSocket::BindAndListenPortRange(int startPort, int endPort, int backlog) {
    Call call(*this, "BindAndListenPortRange");
    LogBase& log = call.log();
    LogContextExitor context(log, "bindAndListenPortRange");
    log.LogDataLong("startPort", startPort);
    log.LogDataLong("endPort", endPort);
    log.LogDataLong("backlog", backlog);
    std::optional<int> bound;
    if (prepareToListen(log)) {
        bound = carrier()->bindAndListenPortRange(*this, startPort, endPort, backlog, log);
        ListenPort = bound.value_or(0);
    } else {
        log.LogError("checkRecreate failed.");
    }
    log.LogDataLong("retval", bound.value_or(-1));
    finishMethod(call, bound.has_value());
    return bound.value_or(-1);
}

Ref<ClsSocket> ClsSocket::wrapAccepted(Ref<Socket2> connection, LogBase& log) {
    connection->getUnderlyingSocket().logSocketOptions(log);
    Ref<ClsSocket> accepted = makeRef<ClsSocket>();
    accepted->setConnection(std::move(connection));
    accepted->SessionLogEncoding.clear();
    accepted->HttpProxyForHttp = true;
    accepted->PreferIpv6 = PreferIpv6;
    accepted->allowedCiphers = allowedCiphers;
    accepted->minRsaKeySize = minRsaKeySize;
    accepted->protocol = protocol;
    accepted->TlsVersion = TlsVersion;
    accepted->TlsCipherSuite = TlsCipherSuite;
    accepted->copySocketOptions(*this);
    accepted->applySettings(log);
    return accepted;
}

Ref<ClsSocket> ClsSocket::AcceptNextConnection(uint32_t maxWaitMs) {
    if (connecting_) return nullptr;
    Call call(*this, "AcceptNextConnection");
    const ResetToFalse guard(connecting_);
    LogBase& log = call.log();
    AcceptFailReason = 0;
    LastMethodFailed = false;
    log.LogDataLong("listenPort", ListenPort.load());
    if (!connection_ || ListenPort == 0) {
        AcceptFailReason = kNotListening;
        LastMethodFailed = true;
        return call.fail("Need to first Listen on a port");
    }
    connection_->idleTimeoutMs = maxReadIdleMs_.load();
    Ref<Socket2> accepted = connection_->acceptNextConnectionHB(Ssl, *this, true, maxWaitMs, call.params, log);
    if (finishMethod(call, static_cast<bool>(accepted))) return wrapAccepted(std::move(accepted), log);

    AcceptFailReason = failReasonOf(call.params);
    if (AcceptFailReason == 0) AcceptFailReason = call.params.connectFailReason;
    if (AcceptFailReason == 0) AcceptFailReason = kOtherFailure;
    return nullptr;
}

bool ClsSocket::Close(uint32_t maxWaitMs) {
    if (const Ref<ClsSocket> member = getSelectorSocket()) {
        member->Close(maxWaitMs);
        removeFromSet(*member);
        return true;
    }
    if (isInUse()) return false;
    Call call(*this, "Close");
    const ResetToFalse guard(connecting_);
    LastMethodFailed = false;
    if (connection_) {
        connection_->sockClose({.maxWaitMs = maxWaitMs}, call.progress(), call.log());
    } else {
        call.log().LogError("No connection to close");
    }
    // Closing the channel of a tunnel leaves the tunnel for another connect.
    if (!keepsSshTunnel()) setConnection(nullptr);
    return true;
}

/// What both a clone and the taker of a connection inherit.
void ClsSocket::copySettings(const ClsSocket& source) {
    copySocketOptions(source);
    copyTlsSettings(source);
    tlsServer_ = source.tlsServer_;
    put_StringCharset(source.stringCharset_);
    maxReadIdleMs_ = source.maxReadIdleMs_.load();
    MaxSendIdleMs = source.MaxSendIdleMs.load();
    HeartbeatMs = source.HeartbeatMs.load();
    SendPacketSize = source.SendPacketSize.load();
    ReceivePacketSize = source.ReceivePacketSize.load();
    Ssl = source.Ssl.load();
    BigEndian = source.BigEndian.load();
    KeepSessionLog = source.KeepSessionLog.load();
    SessionLogEncoding = source.SessionLogEncoding;
    timingStart_ = source.timingStart_.load();
}

Ref<ClsSocket> ClsSocket::CloneSocket() {
    const MethodFrame call(*this, "CloneSocket", Header::VersionOnly);
    Ref<ClsSocket> clone = makeRef<ClsSocket>();
    clone->setConnection(connection_, ListenPort);
    clone->copySettings(*this);
    clone->SoReuseAddr = SoReuseAddr.load();
    clone->keepAlive_ = keepAlive_;
    return clone;
}

bool ClsSocket::takeSocket2From(ClsSocket& source, LogBase& log) {
    if (!source.connection_) return log.fail("No socket exists for taking.");
    if (isInUse()) return log.fail("Error: synchronous method in progress in caller.");
    if (source.isInUse()) return log.fail("Error: synchronous method in progress in callee.");
    if (&source == this) return true;
    if (connection_ != source.connection_) connection_ = std::exchange(source.connection_, nullptr);
    ListenPort = source.ListenPort.exchange(0);
    copySettings(source);
    put_VerboseLogging(source.get_VerboseLogging());
    UserData = source.UserData;
    LastMethodFailed = source.LastMethodFailed.load();
    ConnectFailReason = source.ConnectFailReason;
    ReceiveFailReason = source.ReceiveFailReason.load();
    SendFailReason = source.SendFailReason.load();
    return true;
}

bool ClsSocket::TakeConnection(ClsSocket& source) {
    MethodFrame call(*this, "TakeConnection", Header::VersionOnly);
    return takeSocket2From(source, call.log());
}

bool ClsSocket::get_IsConnected() {
    LogNull quiet(log());
    return connection_ && connection_->isSock2Connected(quiet);
}

HostAndPort ClsSocket::localAddress(std::string_view property) {
    MethodFrame call(*this, property, Header::VersionOnly);
    return connection_ ? carrier()->getSockName(call.log()).value_or(HostAndPort{}) : HostAndPort{};
}

std::string ClsSocket::get_LocalIpAddress() {
    return localAddress("LocalIpAddress").host;
}

int ClsSocket::get_LocalPort() {
    return localAddress("LocalPort").port;
}

HostAndPort ClsSocket::peerAddress() const {
    return connection_ ? carrier()->getPeerAddress().value_or(HostAndPort{}) : HostAndPort{};
}

void ClsSocket::put_SoSndBuf(int size) {
    MethodFrame call(*this, "SoSndBuf", Header::VersionOnly);
    _clsTcp::put_SoSndBuf(size);
    if (connection_) carrier()->setSoSndBuf(chosenSndBuf(), call.log());
}

void ClsSocket::put_SoRcvBuf(int size) {
    MethodFrame call(*this, "SoRcvBuf", Header::VersionOnly);
    _clsTcp::put_SoRcvBuf(size);
    if (connection_) carrier()->setSoRcvBuf(chosenRcvBuf(), call.log());
}

void ClsSocket::put_TcpNoDelay(bool on) {
    MethodFrame call(*this, "TcpNoDelay", Header::VersionOnly);
    _clsTcp::put_TcpNoDelay(on);
    if (connection_) carrier()->setTcpNoDelay(on, call.log());
}

void ClsSocket::put_KeepAlive(bool on) {
    const MethodFrame call(*this, "KeepAlive", Header::VersionOnly);
    keepAlive_ = on;
    if (connection_) carrier()->setKeepAlive(on);
}

void ClsSocket::put_BandwidthThrottleUp(int limit) {
    _clsTcp::put_BandwidthThrottleUp(limit);
    if (connection_) carrier()->uploadThrottle.setLimit(limit);
}

void ClsSocket::put_BandwidthThrottleDown(int limit) {
    _clsTcp::put_BandwidthThrottleDown(limit);
    if (connection_) carrier()->downloadThrottle.setLimit(limit);
}

void ClsSocket::put_MaxReadIdleMs(int limitMs) {
    maxReadIdleMs_ = static_cast<uint32_t>(limitMs);
    if (connection_) connection_->idleTimeoutMs = maxReadIdleMs_.load();
}

void ClsSocket::put_StringCharset(std::string_view name) {
    stringCharset_ = name;
    codePage_ = _vnCharset(stringCharset_).getCodePage();
}

DataBuffer ClsSocket::encodeText(std::string_view text) const {
    // Lines of a protocol are mostly ASCII, which the two usual charsets keep as it is.
    if ((codePage_ == kCodePageUtf8 || codePage_ == kCodePageAnsi) && is7bit(text)) return DataBuffer(asBytes(text));
    DataBuffer bytes;
    getConvertedCp(text, codePage_, bytes);
    return bytes;
}

void ClsSocket::record(std::string_view name, ByteView bytes) {
    if (KeepSessionLog) sessionLog_.addEntry(name, bytes);
}

void ClsSocket::ClearSessionLog() {
    LastMethodFailed = false;
    sessionLog_.clear();
}

}  // namespace vantrel
