// How a Socket2 comes by its peer: the roads out, and accepting.
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/connection/http_proxy_client.h"
#include "net/connection/socket2.h"
#include "net/connection/socks_client.h"
#include "net/socket/socket_errors.h"
#include "net/tls/tls_channel.h"

namespace vantrel {
namespace {

/// A service whose logon does not survive a proxy that forwards requests one by one.
constexpr std::string_view kAlwaysTunneledDomain = "sharepoint.com";
constexpr uint32_t kSuspiciouslyShortWaitMs = 100;

bool needsHttpTunnel(std::string_view host, bool tls, const _clsTcp& settings, const LogBase& log) {
    if (settings.ProxyDirectTls || !settings.hasHttpProxy()) return false;
    return tls || !settings.HttpProxyForHttp || settings.isChallengeAuthMethod() ||
           log.hasUncommonOption("UseHttpProxyConnect") || containsSubstringNoCase(host, kAlwaysTunneledDomain);
}

}  // namespace

bool Socket2::socket2Connect(std::string_view host, int port, bool tls, _clsTcp& settings, uint32_t maxWaitMs,
                             SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "socket2Connect");
    // An attached tunnel comes before any proxy: the SSH server reaches the destination.
    if (tunnel()) return connectThroughTunnel(trimmed(host), port, tls, settings, params, log);
    setStream(socket_);
    destination_ = {};
    viaProxy_ = params.viaProxy = false;
    idleTimeoutMs = maxWaitMs;
    readAhead_.clear();
    if (const int limit = settings.get_BandwidthThrottleDown()) socket_->downloadThrottle.setLimit(limit);
    if (const int limit = settings.get_BandwidthThrottleUp()) socket_->uploadThrottle.setLimit(limit);

    host = trimmed(host);
    if (settings.get_SocksVersion() != 0) return socksConnect(host, port, tls, settings, params, log);
    if (needsHttpTunnel(host, tls, settings, log)) return httpTunnelConnect(host, port, tls, settings, params, log);
    if (!settings.hasHttpProxy() || !settings.HttpProxyForHttp) return connect2(host, port, tls, settings, params, log);

    if (log.verbose()) log.LogInfo("Using HTTP proxy without CONNECT...");
    if (auto* tlsSettings = dynamic_cast<_clsTls*>(&settings); tls && tlsSettings) tlsSettings->SniHostname = host;
    return connect2(trimmed(settings.get_HttpProxyHostname()), settings.HttpProxyPort, tls, settings, params, log);
}

bool Socket2::connect2(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params,
                       LogBase& log) {
    LogContextExitor context(log, "connect2");
    if (log.verbose()) {
        log.LogData("hostname", host);
        log.LogDataLong("port", port);
        log.LogDataBool("ssl", tls);
    }
    destination_ = {std::string(host), port};
    const bool connected = tls ? connectImplicitSsl(host, port, settings, params, log)
                               : socket_->connectSocket(host, port, settings, params, log);
    if (!connected) logConnectFailReason(params.connectFailReason, log);
    return connected;
}

bool Socket2::socksConnect(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params,
                           LogBase& log) {
    const bool version4 = settings.get_SocksVersion() == 4;
    const auto handshake = version4 ? socks4Connect : socks5Connect;
    return handshake(*socket_, host, port, idleTimeoutMs, settings, params, log) &&
           useProxyTunnel(version4 ? "SOCKS4" : "SOCKS5", {std::string(host), port}, tls, settings, params, log);
}

bool Socket2::httpTunnelConnect(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params,
                                LogBase& log) {
    if (log.verbose()) log.LogInfo("Using HTTP proxy CONNECT...");
    const HttpTunnelRequest request = {.host = host, .port = port, .tls = tls, .timeoutMs = idleTimeoutMs};
    return httpProxyConnect(*socket_, request, settings, params, log) &&
           useProxyTunnel("HTTP proxy", {std::string(host), port}, tls, settings, params, log);
}

bool Socket2::useProxyTunnel(std::string_view kind, HostAndPort target, bool tls, _clsTcp& settings,
                             SocketParams& params, LogBase& log) {
    params.viaProxy = true;
    params.proxyTargetHost = target.host;
    params.proxyTargetPort = target.port;
    if (tls && !convertToTls(target.host, settings, idleTimeoutMs, params, log)) {
        log.LogError("Failed to establish SSL/TLS channel after " + std::string(kind) + " connection.");
        forceCloseSocket(log);
        return false;
    }
    destination_ = std::move(target);
    viaProxy_ = true;
    return true;
}

Ref<Socket2> Socket2::acceptNextConnectionHB(bool tls, _clsTcp& settings, bool serverSide, uint32_t maxAcceptWaitMs,
                                             SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "acceptNextConnectionHB");
    if (maxAcceptWaitMs > 0 && maxAcceptWaitMs < kSuspiciouslyShortWaitMs) {
        log.LogDataLong("maxAcceptWaitMs", maxAcceptWaitMs);
        log.LogInfo("Warning: The max time to wait for the connection to be accepted seems very small.");
        log.LogInfo(
            "The timeout related properties having names ending in \"Ms\", such as IdleTimeoutMs, have values in "
            "milliseconds, NOT seconds.");
    }
    if (LogContextExitor waiting(log, "waitForIncoming"); !waitReadable(maxAcceptWaitMs, params, log)) return nullptr;

    Ref<Socket2> accepted = makeRef<Socket2>();
    if (!socket_->acceptNextConnection(*accepted->socket_, serverSide || tls, params, log)) return nullptr;
    if (!tls) return accepted;
    accepted->idleTimeoutMs = idleTimeoutMs.load();
    if (log.verbose()) {
        log.LogDataLong("maxWaitMs", maxAcceptWaitMs);
        log.LogDataLong("m_idleTimeoutMs", idleTimeoutMs.load());
    }
    LogContextExitor handshake(log, "scAcceptConnection");
    accepted->tlsServer_ = tlsServer_;
    return accepted->startTls(TlsStart::Accept, {}, settings, maxAcceptWaitMs, params, log) ? accepted : nullptr;
}

}  // namespace vantrel
