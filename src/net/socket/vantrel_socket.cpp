// The life of the socket: creation, options, addresses and closing.
#include "net/socket/vantrel_socket.h"

#include <netinet/tcp.h>

#include <algorithm>
#include <cerrno>

#include "core/log_base.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_errors.h"
#include "net/socket/socket_handle.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint32_t kBufferPage = 4096;
constexpr uint32_t kLargestBuffer = 8 * 1024 * 1024;
constexpr int kKeepAliveIdleSeconds = 119;
constexpr int kKeepAliveIntervalSeconds = 29;
constexpr uint32_t kLongestCloseWaitMs = 30000;
constexpr uint32_t kDestructorWaitMs = 10;

struct BufferOption {
    int name;
    std::string_view message;
    std::string_view tag;
};

constexpr BufferOption kSendBuffer = {SO_SNDBUF, "Setting SO_SNDBUF size", "sendBufSize"};
constexpr BufferOption kReceiveBuffer = {SO_RCVBUF, "Setting SO_RCVBUF size", "recvBufSize"};

void applyBufferSize(const SocketHandle* handle, const BufferOption& option, int size, LogBase& log) {
    if (!handle || size == 0) return;
    if (log.verbose()) {
        log.LogInfo(option.message);
        log.LogDataLong(option.tag, size);
    }
    handle->setOption(SOL_SOCKET, option.name, size);
}

/// False when there is nothing new to apply.
bool storeBufferSize(std::atomic<int>& stored, uint32_t size) {
    const int usable = static_cast<int>(std::min(size, kLargestBuffer) / kBufferPage * kBufferPage);
    return usable != 0 && stored.exchange(usable) != usable;
}

void applyKeepAlive(const SocketHandle& handle, bool on) {
    if (on) {
        handle.setOption(IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
        handle.setOption(IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    }
    handle.setOption(SOL_SOCKET, SO_KEEPALIVE, on);
}

/// Drops what the peer still sends, since closing over unread bytes would reset the connection.
bool drainUntilClosed(const SocketHandle& handle, uint32_t maxWaitMs, ProgressMonitor& progress, LogBase& log) {
    const uint64_t deadline =
        tickCountMs() + (maxWaitMs == 0 ? kLongestCloseWaitMs : std::min(maxWaitMs, kLongestCloseWaitMs));
    for (uint64_t now = tickCountMs(); now < deadline; now = tickCountMs()) {
        uint8_t dropped[16384];
        const ssize_t count = recv(handle.descriptor(), dropped, sizeof dropped, MSG_DONTWAIT);
        if (count == 0) {
            if (log.verbose()) log.LogInfo("TCP connection cleanly closed by peer.");
            return true;
        }
        if (count < 0 && errno != EAGAIN) return false;
        if (progress.isAborted(log)) return false;
        if (waitForSocket(handle, POLLIN, deadline - now, progress, log) != WaitResult::ready) return false;
    }
    return false;
}

/// Ends the waits of other threads, whose hold on the handle keeps the descriptor open.
void wakeOtherUsers(const std::shared_ptr<SocketHandle>& handle) {
    if (handle.use_count() > 1) shutdown(handle->descriptor(), SHUT_RDWR);
}

}  // namespace

VantrelSocket::~VantrelSocket() {
    LogNull log;
    ProgressMonitor progress;
    terminateConnection(false, kDestructorWaitMs, progress, log);
}

std::shared_ptr<SocketHandle> VantrelSocket::handle() const {
    const std::lock_guard lock(handleMutex_);
    return handle_;
}

VantrelSocket::Handle VantrelSocket::takeHandle(const Handle& expected) {
    const std::lock_guard lock(handleMutex_);
    if (expected && expected != handle_) return nullptr;
    connected_ = listening_ = finSent_ = false;
    return std::move(handle_);
}

void VantrelSocket::adopt(Handle handle, LogBase& log) {
    applyBufferSize(handle.get(), kSendBuffer, sendBufferSize_, log);
    applyBufferSize(handle.get(), kReceiveBuffer, receiveBufferSize_, log);
    if (noDelay_) handle->setOption(IPPROTO_TCP, TCP_NODELAY, 1);
    if (keepAlive_) applyKeepAlive(*handle, true);
    const std::lock_guard lock(handleMutex_);
    handle_ = std::move(handle);
}

VantrelSocket::Handle VantrelSocket::createSocket(bool ipv6, const _clsTcp& settings, LogBase& log) {
    LogContextExitor context(log, ipv6 ? "createSocket_ipv6" : "createSocket_ipv4", log.verbose());
    closeSocketNow();
    const int descriptor = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        logSocketError(errno, log);
        return log.fail(ipv6 ? "Failed to create TCP socket (AF_INET6 / SOCK_STREAM)"
                             : "Failed to create TCP socket (AF_INET / SOCK_STREAM)");
    }
    const auto created = std::make_shared<SocketHandle>(descriptor);
    storeBufferSize(sendBufferSize_, settings.chosenSndBuf());
    storeBufferSize(receiveBufferSize_, settings.chosenRcvBuf());
    serverSide_ = false;
    adopt(created, log);
    return created;
}

VantrelSocket::BindResult VantrelSocket::bindLocal(const SocketHandle& handle, bool ipv6, std::string_view address,
                                                   int port, LogBase& log) {
    const std::string_view anyAddress = ipv6 ? "::" : "0.0.0.0";
    const std::optional<SocketAddress> parsed = SocketAddress::parse(address.empty() ? anyAddress : address);
    if (!parsed || parsed->isIpv6() != ipv6) {
        log.LogError(ipv6 ? "Invalid IPv6 address" : "Invalid IPv4 address");
        log.LogData(ipv6 ? "ipv6Addr" : "ipv4Addr", address);
        return BindResult::failed;
    }
    if (!isValidPort(port)) {
        log.LogError("A port must be from 0 to 65535.");
        return BindResult::failed;
    }
    const SocketAddress local = parsed->withPort(port);
    if (log.verbose()) log.LogDataHex("bindSockAddr", {reinterpret_cast<const uint8_t*>(local.data()), local.size()});
    if (bind(handle.descriptor(), local.data(), local.size()) == 0) {
        if (log.verbose()) log.LogInfo("Socket bind successful.");
        return BindResult::bound;
    }
    const int error = errno;
    if (error == EACCES) {
        log.LogError("It may be that another process on this same computer is already listening on the same port.");
    }
    logSocketError(error, log);
    log.LogError("Socket bind failed.");
    return error == EADDRINUSE ? BindResult::addressInUse : BindResult::failed;
}

void VantrelSocket::setSoSndBuf(uint32_t size, LogBase& log) {
    if (storeBufferSize(sendBufferSize_, size)) applyBufferSize(handle().get(), kSendBuffer, sendBufferSize_, log);
}

void VantrelSocket::setSoRcvBuf(uint32_t size, LogBase& log) {
    if (storeBufferSize(receiveBufferSize_, size)) {
        applyBufferSize(handle().get(), kReceiveBuffer, receiveBufferSize_, log);
    }
}

void VantrelSocket::setTcpNoDelay(bool on, LogBase& log) {
    noDelay_ = on;
    const Handle current = handle();
    if (!current) return;
    if (log.verbose()) log.LogInfo(on ? "Turning on TCP_NODELAY." : "Turning off TCP_NODELAY.");
    current->setOption(IPPROTO_TCP, TCP_NODELAY, on);
}

void VantrelSocket::setKeepAlive(bool on) {
    keepAlive_ = on;
    if (const Handle current = handle()) applyKeepAlive(*current, on);
}

void VantrelSocket::setSessionOptions(uint32_t rcvBuf, uint32_t sndBuf, LogBase& log) {
    setTcpNoDelay(true, log);
    setKeepAlive(true);
    if (rcvBuf != 0) setSoRcvBuf(rcvBuf, log);
    if (sndBuf != 0) setSoSndBuf(sndBuf, log);
    logSocketOptions(log);
}

void VantrelSocket::logSocketOptions(LogBase& log) const {
    const Handle current = handle();
    if (!current) return;
    LogContextExitor context(log, "socketOptions");
    const auto logOption = [&](std::string_view tag, int level, int name) {
        if (int value = 0; current->getOption(level, name, value)) log.LogDataLong(tag, value);
    };
    logOption("SO_SNDBUF", SOL_SOCKET, SO_SNDBUF);
    logOption("SO_RCVBUF", SOL_SOCKET, SO_RCVBUF);
    logOption("TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY);
    logOption("SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE);
}

std::optional<HostAndPort> VantrelSocket::getPeerAddress() const {
    const Handle current = handle();
    SocketAddress address;
    socklen_t size = address.size();
    if (!current || getpeername(current->descriptor(), address.data(), &size) != 0) return std::nullopt;
    return HostAndPort{address.text(), address.port()};
}

std::optional<HostAndPort> VantrelSocket::getSockName(LogBase& log) const {
    const Handle current = handle();
    if (!current) return log.fail("Cannot get socket name: INVALID_SOCKET.");
    SocketAddress address;
    socklen_t size = address.size();
    if (getsockname(current->descriptor(), address.data(), &size) != 0) {
        logSocketError(errno, log);
        return log.fail("Failed to getsockname");
    }
    return HostAndPort{address.text(), address.port()};
}

bool VantrelSocket::checkSocketExists(LogBase& log) const {
    return !isInvalidSocket() || log.fail("No socket exists..");
}

bool VantrelSocket::isConnected(LogBase& log) {
    const Handle current = handle();
    if (!current || !connected_) return false;
    if (sending_ || receiving_ || log.hasUncommonOption("NoMsgPeek")) return true;
    uint8_t byte = 0;
    const ssize_t count = recv(current->descriptor(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    const int error = errno;
    if (count > 0 || (count < 0 && error == EAGAIN)) return true;
    if (count == 0) {
        passiveClose(current, log);
    } else {
        LogContextExitor context(log, "isConnected_recv_peek");
        logSocketError(error, log);
        connected_ = false;
    }
    return false;
}

void VantrelSocket::closeSocketNow() {
    wakeOtherUsers(takeHandle());
}

void VantrelSocket::passiveClose(const Handle& handle, LogBase& log) {
    if (!takeHandle(handle)) return;
    LogContextExitor context(log, "passiveClose", log.verbose());
    shutdown(handle->descriptor(), SHUT_RDWR);
    if (log.verbose()) log.LogInfo("Passive socket closing complete.");
}

bool VantrelSocket::sendFinOnly(LogBase& log) {
    LogContextExitor context(log, "sendFinOnly");
    const Handle current = handle();
    if (!current) return true;
    if (finSent_.exchange(true)) {
        log.LogError("Already sent FIN.");
        return true;
    }
    if (shutdown(current->descriptor(), SHUT_WR) == 0) return true;
    const int error = errno;
    log.LogError("error on socket shutdown(SD_SEND).");
    logSocketError(error, log);
    takeHandle(current);
    return false;
}

bool VantrelSocket::terminateConnection(bool quick, uint32_t maxWaitMs, ProgressMonitor& progress, LogBase& log) {
    const bool wasListening = listening_;
    const bool waitsForPeer = !quick && !wasListening && !finSent_;
    const Handle closing = takeHandle();
    if (!closing) return true;
    LogContextExitor context(log, "terminateConnection");
    if (waitsForPeer && shutdown(closing->descriptor(), SHUT_WR) != 0) {
        const int error = errno;
        log.LogError("error on socket shutdown.");
        logSocketError(error, log);
        return false;
    }
    const bool clean = !waitsForPeer || drainUntilClosed(*closing, maxWaitMs, progress, log);
    if (log.hasUncommonOption("AbortiveClose")) {
        const linger reset = {.l_onoff = 1, .l_linger = 0};
        setsockopt(closing->descriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    wakeOtherUsers(closing);
    if (log.verbose()) {
        const std::string_view outcome = clean ? "Cleanly terminated TCP connection." : "Terminated TCP connection.";
        log.LogInfo(wasListening ? "Closed listen socket." : outcome);
    }
    return clean;
}

void VantrelSocket::close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) {
    terminateConnection(options.abortive, options.maxWaitMs, progress, log);
}

}  // namespace vantrel
