// Connecting: choosing among the addresses of a host, and the TCP handshake.
#include <algorithm>
#include <cerrno>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/socket/dns_cache.h"
#include "net/socket/resolver.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_errors.h"
#include "net/socket/socket_handle.h"
#include "net/socket/vantrel_socket.h"

namespace vantrel {
namespace {

/// A host could be reached only over IPv4 although IPv6 was preferred, so this machine probably has no IPv6 route.
std::atomic<bool> ipv4FallbackSeen = false;

/// The first address of the preferred family, or else the first of all.
const SocketAddress& findIpAddrInfo(const std::vector<SocketAddress>& addresses, bool preferIpv6, LogBase& log) {
    if (preferIpv6 && log.verbose()) {
        log.LogInfo("The application prefers IPv6 over IPv4. Looking for IPv6 addresses first...");
    }
    const auto preferred = std::ranges::find(addresses, preferIpv6, &SocketAddress::isIpv6);
    if (preferred != addresses.end()) return *preferred;
    if (!preferIpv6 && log.verbose()) log.LogInfo("No IPv4 address found, checking for IPv6...");
    return addresses.front();
}

std::optional<SocketAddress> resolve(const std::string& host, bool preferIpv6, uint32_t limitMs, SocketParams& params,
                                     LogBase& log) {
    if (log.verbose()) log.LogInfo("Multi-threaded domain to IP address resolution");
    const std::vector<SocketAddress> addresses = resolveHostname6(host, limitMs, params, log);
    if (addresses.empty()) {
        const int reason = params.timedOut ? connect_fail::kDnsTimeout : connect_fail::kDnsFailed;
        params.failConnect(params.aborted ? connect_fail::kAborted : reason);
        return log.fail("Domain to IP address resolution failed.");
    }
    const SocketAddress& chosen = findIpAddrInfo(addresses, preferIpv6, log);
    dnsCacheInsert(host, chosen.text());
    return chosen;
}

bool waitUntilConnected(const SocketHandle& handle, uint32_t limitMs, SocketParams& params, LogBase& log) {
    if (log.verbose()) {
        log.LogInfo("Waiting for the connect to complete...");
        log.LogDataLong("connectTimeoutMs", limitMs);
    }
    const WaitResult result = waitForSocket(handle, POLLOUT, waitLimitMs(limitMs), params.progress, log);
    if (result == WaitResult::ready) return true;
    params.aborted = result == WaitResult::aborted;
    params.timedOut = result == WaitResult::timedOut;
    if (params.aborted) log.LogError("socket write aborted by application..");
    if (params.timedOut) {
        log.LogError("timeout waiting for connect to complete;");
        log.LogDataLong("timeoutMs", limitMs);
    }
    params.logSocketResults("failedWaitToConnect", log);
    const int reason = params.timedOut ? connect_fail::kTimeout : connect_fail::kRejected;
    return params.failConnect(params.aborted ? connect_fail::kAborted : reason);
}

bool shakeHands(const SocketHandle& handle, const SocketAddress& address, uint32_t limitMs, SocketParams& params,
                LogBase& log) {
    int error = ::connect(handle.descriptor(), address.data(), address.size()) == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EINTR) {
        if (!waitUntilConnected(handle, limitMs, params, log)) return false;
        if (!handle.getOption(SOL_SOCKET, SO_ERROR, error)) {
            error = errno;
            log.LogError("Failed to get SO_ERROR on socket.");
        } else if (error != 0) {
            log.LogError("getsockopt indicates an error.");
        }
    }
    if (error == 0) return true;
    params.socketErrorKind = logSocketError(error, log);
    return params.failConnect(connect_fail::kRejected);
}

}  // namespace

struct VantrelSocket::Attempt {
    std::string host;
    int port;
    bool preferIpv6;
    bool useCache = true;
    bool cacheHit = false;
};

bool VantrelSocket::connect(const SocketAddress& address, const _clsTcp& settings, SocketParams& params, LogBase& log) {
    const Handle created = createSocket(address.isIpv6(), settings, log);
    bool usable = created != nullptr;
    if (usable && (!settings.get_ClientIpAddress().empty() || settings.ClientPort != 0)) {
        const std::string& local = settings.get_ClientIpAddress();
        log.LogData(address.isIpv6() ? "bindIpAddr2" : "bindIpAddr1", local);
        if (settings.ClientPort != 0) log.LogDataLong("bindPort", settings.ClientPort);
        usable = bindLocal(*created, address.isIpv6(), local, settings.ClientPort, log) == BindResult::bound ||
                 log.fail("Failed to bind to local IP address");
    }
    if (!usable) {
        closeSocketNow();
        log.LogError("Failed to create socket for connecting.");
        return params.failConnect(connect_fail::kInternalError);
    }

    LogContextExitor context(log, "connect", log.verbose());
    if (!shakeHands(*created, address, settings.ConnectTimeoutMs, params, log)) {
        closeSocketNow();
        return false;
    }
    created->allowShortWaits();
    connected_ = true;
    sendMeter.resetPerformanceMon(log);
    receiveMeter.resetPerformanceMon(log);
    if (const std::optional<HostAndPort> local = log.verbose() ? getSockName(log) : std::nullopt) {
        log.LogData("myIP", local->host);
        log.LogDataLong("myPort", local->port);
        log.LogInfo("socket connect successful.");
    }
    return true;
}

bool VantrelSocket::connectOnce(Attempt& attempt, const _clsTcp& settings, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, attempt.host == "127.0.0.1" ? "connect_ipv4" : "connect_ipv6_or_ipv4");
    params.initFlags();
    remoteAddress_.clear();
    const std::optional<std::string> cached = attempt.useCache ? dnsCacheLookup(attempt.host) : std::nullopt;
    attempt.cacheHit = cached.has_value();
    std::optional<SocketAddress> address = SocketAddress::parse(cached.value_or(attempt.host));
    if (address && log.verbose()) {
        log.LogInfo(address->isIpv6() ? "This is an IPV6 numeric address." : "This is an IPV4 numeric address.");
        log.LogInfo("Domain to IP address resolution not needed.");
    }
    if (!address) address = resolve(attempt.host, attempt.preferIpv6, settings.ConnectTimeoutMs, params, log);
    if (!address) return false;

    remoteAddress_ = address->text();
    if (log.verbose()) {
        log.LogInfo(address->isIpv6() ? "connecting to IPV6 address..." : "connecting to IPV4 address...");
        log.LogData("ipAddress", remoteAddress_);
    }
    return connect(address->withPort(attempt.port), settings, params, log);
}

bool VantrelSocket::connectByName(std::string_view host, int port, const _clsTcp& settings, SocketParams& params,
                                  LogBase& log) {
    Attempt attempt = {normalizeHostname(host), port, settings.PreferIpv6};
    if (attempt.host.empty()) {
        log.LogError("Cannot connect, hostname is zero length");
        return params.failConnect(connect_fail::kEmptyHostname);
    }
    if (SocketAddress::parse(attempt.host)) return connectOnce(attempt, settings, params, log);

    const auto tryConnect = [&](bool preferIpv6, bool useCache) {
        attempt.preferIpv6 = preferIpv6;
        attempt.useCache = useCache;
        return !params.aborted && connectOnce(attempt, settings, params, log);
    };
    if (settings.PreferIpv6 && ipv4FallbackSeen && tryConnect(false, true)) return true;
    if (tryConnect(settings.PreferIpv6, true)) return true;
    if (!params.timedOut && attempt.cacheHit && tryConnect(settings.PreferIpv6, false)) return true;
    if (params.timedOut || !settings.PreferIpv6 || !tryConnect(false, false)) return false;
    ipv4FallbackSeen = true;
    return true;
}

bool VantrelSocket::connectSocket(std::string_view host, int port, const _clsTcp& settings, SocketParams& params,
                                  LogBase& log) {
    LogContextExitor context(log, "connectSocket");
    if (log.verbose()) {
        log.LogData("domainOrIpAddress", host);
        log.LogDataLong("port", port);
        log.LogDataLong("connectTimeoutMs", settings.ConnectTimeoutMs);
    }
    params.initFlags();
    if (!isValidPort(port)) {
        log.LogError("A port must be from 0 to 65535.");
        return params.failConnect(connect_fail::kRejected);
    }
    const std::string target = std::string(host) + ':' + std::to_string(port);
    params.progress.progressInfo("SocketConnect", target);
    if (!connectByName(host, port, settings, params, log)) return false;
    params.progress.progressInfo("SocketConnected", target);
    return true;
}

}  // namespace vantrel
