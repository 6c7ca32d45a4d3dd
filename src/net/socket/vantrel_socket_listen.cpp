// The server side: listening and accepting.
#include <algorithm>
#include <cerrno>

#include "core/log_base.h"
#include "core/sleep.h"
#include "core/vantrel_rand.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_errors.h"
#include "net/socket/socket_handle.h"
#include "net/socket/vantrel_socket.h"

namespace vantrel {
namespace {

// Caps the time listenOnPort spends on a busy port, and is the whole limit when ConnectTimeoutMs
// is 0.
constexpr uint32_t kLongestBindWaitMs = 2000;
constexpr uint32_t kBindRetryMs = 100;

}  // namespace

// Creates the socket that the listening methods then bind. The options are set here because they
// must be in place before bind to have their effect.
VantrelSocket::Handle VantrelSocket::createForListening(const _clsTcp& settings, LogBase& log) {
    LogContextExitor context(log, "createForListening");
    if (settings.PreferIpv6) log.LogInfo("Creating IPv6 socket...");
    const Handle created = createSocket(settings.PreferIpv6, settings, log);
    if (!created) return log.fail("Failed to create socket.");
    // Without this, an IPv6 listener on the wildcard address could also take IPv4 connections.
    if (settings.PreferIpv6) created->setOption(IPPROTO_IPV6, IPV6_V6ONLY, 1);
    created->setOption(SOL_SOCKET, SO_REUSEADDR, reuseAddr_);
    return created;
}

// Last step of the listening methods, run on a bound socket. The local address is read so that a
// request for port 0 returns the port the system picked. Either failure closes the socket, so
// callers return the result without cleaning up.
std::optional<int> VantrelSocket::startListening(const SocketHandle& handle, int backlog, std::string_view failure,
                                                 LogBase& log) {
    const std::optional<HostAndPort> local = getSockName(log);
    if (!local) {
        log.LogError("Failed to get allocated port for listening.");
    } else if (listen(handle.descriptor(), backlog) != 0) {
        // Saved first, because logging may overwrite errno.
        const int error = errno;
        log.LogError(failure);
        logSocketError(error, log);
    } else {
        listening_ = true;
        return local->port;
    }
    closeSocketNow();
    return std::nullopt;
}

std::optional<int> VantrelSocket::listenOnPort(const _clsTcp& settings, int port, int backlog, SocketParams& params,
                                               LogBase& log) {
    LogContextExitor context(log, "listenOnPort");
    const Handle created = createForListening(settings, log);
    if (!created) return std::nullopt;
    const auto bindTo = [&](LogBase& bindLog) {
        return bindLocal(*created, settings.PreferIpv6, settings.get_ClientIpAddress(), port, bindLog);
    };
    // A retry starts while the time waited is below this limit. With ConnectTimeoutMs 250 the loop
    // sleeps at 0, 100 and 200, so at most three retries; with 0 the limit is 2000 and there are
    // at most twenty.
    const uint32_t limitMs =
        settings.ConnectTimeoutMs == 0 ? kLongestBindWaitMs : std::min(settings.ConnectTimeoutMs, kLongestBindWaitMs);
    LogNull quiet;
    // This attempt reports to the caller's log. The retries use the quiet one, so a port that
    // stays busy does not repeat its error.
    BindResult result = bindTo(log);
    for (uint32_t waited = 0; result == BindResult::addressInUse && waited < limitMs; waited += kBindRetryMs) {
        // An abort becomes a failed result, which ends the loop and reaches the close below.
        params.aborted = sleepWithAbortCheck(kBindRetryMs, params.progress, log);
        result = params.aborted ? BindResult::failed : bindTo(quiet);
    }
    if (result == BindResult::bound) return startListening(*created, backlog, "listen failed.", log);
    closeSocketNow();
    return std::nullopt;
}

std::optional<int> VantrelSocket::bindAndListenOnPort(const _clsTcp& settings, int port, LogBase& log) {
    const Handle created = createForListening(settings, log);
    if (!created) return std::nullopt;
    if (bindLocal(*created, settings.PreferIpv6, settings.get_ClientIpAddress(), port, log) != BindResult::bound) {
        closeSocketNow();
        return log.fail("Failed to bind socket.");
    }
    return startListening(*created, 1, "Failed to listen on socket.", log);
}

std::optional<int> VantrelSocket::bindAndListenPortRange(const _clsTcp& settings, int firstPort, int lastPort,
                                                         int backlog, LogBase& log) {
    const Handle created = createForListening(settings, log);
    if (!created) return std::nullopt;
    const int first = std::max(firstPort, 0);
    // Number of ports to try, with the bounds held to 0 to 65535. The range 5000 to 5009 gives 10;
    // a reversed range gives zero or less, so the loop does not run.
    const int count = std::clamp(lastPort, -1, int{UINT16_MAX}) - std::min(first, UINT16_MAX + 1) + 1;
    const int offset = static_cast<int>(VantrelRand::randomInt(0, static_cast<uint32_t>(std::max(count - 1, 0))));
    LogNull quiet;
    for (int i = 0; i < count; ++i) {
        // Starts at a random port and wraps, so each port is tried at most once. With first 5000,
        // count 10 and offset 7 the order is 5007, 5008, 5009, 5000 and so on.
        const int port = first + (offset + i) % count;
        if (bindLocal(*created, settings.PreferIpv6, settings.get_ClientIpAddress(), port, quiet) ==
            BindResult::bound) {
            log.LogDataLong("port", port);
            return startListening(*created, backlog, "Failed to listen on socket.", log);
        }
    }
    closeSocketNow();
    log.LogError("Failed to find usable port in range");
    log.LogDataLong("startingPort", firstPort);
    log.LogDataLong("endingPort", lastPort);
    return std::nullopt;
}

bool VantrelSocket::acceptNextConnection(VantrelSocket& accepted, bool serverSide, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "acceptNextConnection");
    params.initFlags();
    const Handle listener = handle();
    if (!listener) return log.fail("No socket for accepting a connection.");
    // Both flags are set in the call itself: on Linux the new descriptor does not inherit them
    // from the listener, and a separate step would leave a moment in which another thread's exec
    // could leak it.
    const int descriptor = accept4(listener->descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
        params.socketErrorKind = logSocketError(errno, log);
        return log.fail("accept socket call returned INVALID_SOCKET");
    }
    // Done only after accept has succeeded, so a failed accept leaves the target's current
    // connection alone.
    accepted.closeSocketNow();
    accepted.noDelay_ = noDelay_.load();
    accepted.keepAlive_ = keepAlive_.load();
    accepted.serverSide_ = serverSide;
    const auto connection = std::make_shared<SocketHandle>(descriptor);
    connection->allowShortWaits();
    accepted.adopt(connection, log);
    accepted.connected_ = true;
    return true;
}

}  // namespace vantrel
