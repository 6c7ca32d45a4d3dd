// A connection that runs through a tunnel: each connect takes a new stream of it to the destination, with TLS on top
// when asked.
#include "core/log_base.h"
#include "net/connection/socket2.h"
#include "net/tls/tls_channel.h"

namespace vantrel {

bool Socket2::connectThroughTunnel(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params,
                                   LogBase& log) {
    LogContextExitor context(log, "sshOpenChannel");
    LogNull quiet;
    closeTunnelStream(params, quiet);
    const std::shared_ptr<ConnectionTunnel> road = tunnel();
    if (!road) return log.fail("No SSH connection established!");
    readAhead_.clear();
    destination_ = {std::string(host), port};
    viaProxy_ = params.viaProxy = false;
    if (log.verbose()) log.LogInfo("Opening new SSH channel within SSH tunnel.");
    bool lost = false;
    auto opened = road->openStream(host, port, idleTimeoutMs, params, log, lost);
    if (!opened) {
        if (lost) releaseTunnel(params, log);
        return false;
    }
    useTunnelStream(std::move(opened));
    if (!tls) return true;
    if (log.verbose()) log.LogInfo("Setting up SSL/TLS to run through an SSH tunnel...");
    return startTls(TlsStart::OverSsh, host, settings, idleTimeoutMs, params, log);
}

void Socket2::closeTunnelStream(SocketParams& params, LogBase& log) {
    std::shared_ptr<ByteStream> closing;
    {
        const std::scoped_lock lock(streamMutex_);
        closing = std::move(tunnelStream_);
    }
    if (!closing) return;
    // Over TLS the TLS layer goes first; closing it closes the stream beneath.
    stream()->close({.maxWaitMs = idleTimeoutMs, .sendCloseNotify = isTls()}, params.progress, log);
    closing->close({.maxWaitMs = idleTimeoutMs}, params.progress, log);
    setStream(socket_);
}

void Socket2::releaseTunnel(SocketParams& params, LogBase& log) {
    std::shared_ptr<ConnectionTunnel> released;
    std::shared_ptr<ByteStream> closing;
    {
        const std::scoped_lock lock(streamMutex_);
        released = std::move(tunnel_);
        closing = std::move(tunnelStream_);
    }
    if (closing) setStream(socket_);
    closing = nullptr;
    if (released) released->release(params, log);
}

void Socket2::dropTunnel() {
    {
        const std::scoped_lock lock(streamMutex_);
        tunnel_ = nullptr;
        tunnelStream_ = nullptr;
    }
    setStream(socket_);
}

void Socket2::setTunnel(std::shared_ptr<ConnectionTunnel> road) {
    const std::scoped_lock lock(streamMutex_);
    tunnel_ = std::move(road);
}

std::shared_ptr<ConnectionTunnel> Socket2::tunnel() const {
    const std::scoped_lock lock(streamMutex_);
    return tunnel_;
}

bool Socket2::hasTunnel() const {
    const std::scoped_lock lock(streamMutex_);
    return static_cast<bool>(tunnel_);
}

void Socket2::useTunnelStream(std::shared_ptr<ByteStream> carried) {
    {
        const std::scoped_lock lock(streamMutex_);
        tunnelStream_ = carried;
    }
    setStream(std::move(carried));
}

}  // namespace vantrel
