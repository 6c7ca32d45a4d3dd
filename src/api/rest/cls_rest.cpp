// Rest: the object and its one connection.
#include "api/rest/cls_rest.h"

#include "api/fs/cls_stream.h"
#include "api/net/cls_socket.h"
#include "api/text/cls_bin_data.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "net/rest/host_words.h"

namespace vantrel {

// Keeps the one connection over which requests go, and reopens it when it has dropped. The
// connection comes from Connect, which opens it, from a Socket lent to useConnection, or
// ready-made through adoptConnection. Host, port, TLS and autoReconnect_ are remembered for
// checkEstablishConnection, where lentSocket_ decides whether a reconnect goes through the lender
// or through openOwnConnection. The TLS session of an own connection is saved and offered at the
// next reconnect to the same host.
ClsRest::ClsRest() = default;

ClsRest::~ClsRest() {
    CritSecExitor lock(objectLock());
    parts_.clear();
    connection_ = nullptr;
    lentSocket_ = nullptr;
}

bool ClsRest::Connect(Text hostname, int port, bool tls, bool autoReconnect) {
    MethodFrame call(*this, "Connect");
    SocketParams params(call.progress());
    if (restConnect(hostname, port, tls, autoReconnect, params, call.log())) return call.finish(true);
    call.log().LogData("ip_or_domain", hostname);
    call.log().LogDataLong("port", port);
    call.log().LogDataBool("tls", tls);
    return call.finish(false);
}

// The destination is recorded before the connection is tried. After a failed attempt with
// autoReconnect on, checkEstablishConnection can therefore still try the same host later.
bool ClsRest::restConnect(std::string_view hostText, int port, bool tls, bool autoReconnect, SocketParams& params,
                          LogBase& log) {
    LogContextExitor context(log, "restConnect");
    log.LogData("domain_or_ip", hostText);
    // Port 443 turns TLS on even if the caller passed false; the option ForceNoSsl443 keeps the
    // caller's choice.
    if (port == 443 && !containsSubstring(log.uncommonOptions(), "ForceNoSsl443")) tls = true;
    std::string host(hostText);
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (!host.starts_with(scheme)) continue;
        log.LogError("Pass a domain name or IP address to Connect, NOT a full URL!");
        host.erase(0, scheme.size());
        chopAtFirstChar(host, '/');
        log.LogData("autoCorrectedDomain", host);
    }
    matchAwsHost(host, log);
    // A Host field left from an earlier destination would otherwise go to the new server.
    requestHeader_.removeField("Host");
    // A saved session belongs to the server that issued it, so a new host discards it. The
    // comparison must come before host_ is overwritten.
    if (host != host_) savedSession_ = TlsSessionInfo();
    host_ = host;
    port_ = port;
    tls_ = tls;
    autoReconnect_ = autoReconnect;
    // A Connect of its own ends the loan of a Socket's connection.
    lentSocket_ = nullptr;
    viaHttpProxy_ = false;
    return openOwnConnection(false, params, log);
}

// Only a reconnect passes resume as true; an explicit Connect makes a full handshake. The new
// connection is stored after it succeeds, so a failure leaves connection_ null.
bool ClsRest::openOwnConnection(bool resume, SocketParams& params, LogBase& log) {
    connection_ = nullptr;
    Ref<Socket2> connection = makeRef<Socket2>();
    connection->getUnderlyingSocket().setTcpNoDelay(true, log);
    put_TcpNoDelay(true);
    if (resume && tls_ && savedSession_.isValidForReuse()) params.sessionToResume = &savedSession_;
    const bool connected =
        connection->socket2Connect(host_, port_, tls_, *this, static_cast<uint32_t>(IdleTimeoutMs), params, log);
    // The caller goes on using params, so the offer of this session must not reach a later connect
    // made with them.
    params.sessionToResume = nullptr;
    if (!connected) {
        // The first reason is kept: a later failure doesn't replace a value other than 0.
        if (ConnectFailReason == 0) ConnectFailReason = params.connectFailReason;
        return false;
    }
    connection->idleTimeoutMs = static_cast<uint32_t>(IdleTimeoutMs);
    if (tls_) connection->getSslSessionInfo(savedSession_);
    connection_ = std::move(connection);
    return true;
}

// Makes a connection ready before a request: a live one is reused, a dropped one reopened if
// autoReconnect_ allows it. In DebugMode it returns true without connecting, so success alone
// doesn't prove that connection_ is set.
bool ClsRest::checkEstablishConnection(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "checkEstablishConnection");
    // Cleared first, so that only the reuse path below leaves it true.
    reusedConnection_ = false;
    if (DebugMode) {
        log.LogInfo("In REST debug mode.  No need to actually connect to a server...");
        return true;
    }
    if (connection_ && connection_->isSock2Connected(log)) {
        log.LogInfo("The connection already exists, as far as we know..");
        reusedConnection_ = true;
        return true;
    }
    connection_ = nullptr;
    if (!autoReconnect_) return log.fail("Auto reconnect is not turned on.");
    if (log.verbose()) log.LogData("reconnectingTo", lentSocket_ ? lentSocket_->connectedHost() : host_);
    if (!lentSocket_) return openOwnConnection(true, params, log);
    ClsSocket& socket = *lentSocket_;
    CritSecExitor socketLock(socket.objectLock());
    const std::string host = socket.connectedHost();
    if (!socket.clsSocketConnect(host, port_, tls_, static_cast<uint32_t>(IdleTimeoutMs), params, log)) return false;
    // The lender and this object share the new connection. The proxy flag is read again because it
    // belongs to the connection just made.
    connection_ = socket.getConnectionAddRef();
    viaHttpProxy_ = socket.hasHttpProxy();
    return static_cast<bool>(connection_);
}

bool ClsRest::UseConnection(ClsSocket& socket, bool autoReconnect) {
    MethodFrame call(*this, "UseConnection");
    return call.finish(useConnection(socket, autoReconnect, call.log()));
}

bool ClsRest::useConnection(ClsSocket& socket, bool autoReconnect, LogBase& log) {
    // A Rest object is locked before the Socket it borrows, as a reconnect through the Socket does.
    CritSecExitor lock(objectLock());
    CritSecExitor socketLock(socket.objectLock());
    LogContextExitor context(log, "useConnection");
    // The loan is recorded again only after the socket proves to be connected. On failure the
    // earlier connection is already gone, and no lender remains.
    lentSocket_ = nullptr;
    connection_ = socket.getConnectionAddRef();
    viaHttpProxy_ = socket.hasHttpProxy();
    if (!connection_) return log.fail("The Socket object is not connected.");
    autoReconnect_ = autoReconnect;
    lentSocket_ = Ref<ClsSocket>(&socket);
    connection_->getUnderlyingSocket().setTcpNoDelay(true, log);
    tls_ = connection_->isTls();
    host_ = socket.connectedHost();
    // A port after the name goes; an IPv6 address, whose colons are its own, stays whole.
    if (!isIpv6Literal(host_)) chopAtFirstChar(host_, ':');
    // Through a proxy the peer's port is the proxy's: the Host field and a reconnect name the destination.
    port_ = socket.connectedPort() != 0 ? socket.connectedPort() : socket.get_RemotePort();
    log.LogData("connectHostname", host_);
    log.LogDataLong("connectPort", port_);
    log.LogDataBool("connectTls", tls_);
    matchAwsHost(host_, log);
    return true;
}

// The destination, autoReconnect_ and a lent socket are kept, so checkEstablishConnection can open
// the connection again.
void ClsRest::disconnect(uint32_t maxWaitMs, LogBase& log) {
    LogContextExitor context(log, "disconnect");
    if (connection_) {
        ProgressMonitor progress;
        connection_->sockClose({.maxWaitMs = maxWaitMs}, progress, log);
        connection_ = nullptr;
    }
    requestHeader_.removeField("Host");
}

bool ClsRest::Disconnect(int maxWaitMs) {
    MethodFrame call(*this, "Disconnect");
    // A negative wait becomes 0 before the cast, where -1 would turn into 4294967295 milliseconds.
    if (connection_) disconnect(static_cast<uint32_t>(std::max(maxWaitMs, 0)), call.log());
    return call.finish(true);
}

bool ClsRest::GetLastDebugRequest(ClsBinData& binData) {
    MethodFrame call(*this, "GetLastDebugRequest");
    binData.data = debugRequest_;
    return call.finish(true);
}

void ClsRest::matchAwsHost(std::string_view host, LogBase& log) {
    if (aws_ && containsSubstringNoCase(host, hostWords::kAws)) aws_->matchHost(host, log);
}

// An adopted connection brings no host or port, and those held here may belong to an earlier
// server. Reconnecting is therefore switched off. A null connection is accepted and sets tls_ to
// false.
void ClsRest::adoptConnection(Ref<Socket2> connection) {
    CritSecExitor lock(objectLock());
    lentSocket_ = nullptr;
    autoReconnect_ = false;
    tls_ = connection && connection->isTls();
    connection_ = std::move(connection);
}

// The connection stays in use here too, as the caller only gets a further reference. Without one
// of its own, the object asks the lender, and the result may be null.
Ref<Socket2> ClsRest::shareConnection() {
    CritSecExitor lock(objectLock());
    if (connection_) return connection_;
    return lentSocket_ ? lentSocket_->getConnectionAddRef() : nullptr;
}

// Gives nullopt both before there is a response and when the field is absent. The value is copied,
// so it stays valid after the lock is released and the response replaced.
std::optional<std::string> ClsRest::responseHeaderField(std::string_view name) {
    CritSecExitor lock(objectLock());
    if (!response_) return std::nullopt;
    const auto value = response_->fields.getField(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace vantrel
