// A connection that runs through an SSH server: it holds the SSH connection as its tunnel, and each connect opens a
// "direct-tcpip" channel of it to the destination, with TLS on top when asked.
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/connection/socket2.h"
#include "net/socket/cls_tcp.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_channel_stream.h"
#include "net/ssh/ssh_transport.h"
#include "net/tls/tls_channel.h"

namespace vantrel {
namespace {

/// The keep-alive of a tunnel: an IGNORE after this long without a send.
constexpr uint32_t kTunnelKeepAliveMs = 20000;
constexpr uint32_t kTunnelMaxPacket = 32768;

SshReadParams tunnelReadParams(uint32_t idleTimeoutMs) {
    SshReadParams rp;
    rp.idleTimeoutMs = sshIdleWait(idleTimeoutMs);
    rp.totalTimeoutMs = idleTimeoutMs == 0xABCD0123 ? 0 : idleTimeoutMs;
    return rp;
}

}  // namespace

bool Socket2::sshTunnel(std::string_view host, int port, _clsTcp& settings, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshTunnel");
    host = trimmed(host);
    {
        const std::scoped_lock lock(streamMutex_);
        sshTunnel_ = nullptr;
        sshChannel_ = nullptr;
    }
    setStream(socket_);
    auto transport = makeRef<SshTransport>();
    transport->settings.keepAliveIntervalMs = kTunnelKeepAliveMs;
    transport->settings.keepSessionLog = false;
    log.LogDataLong("tunnelIdleTimeoutMs", idleTimeoutMs.load());
    log.LogDataLong("tunnelConnectTimeoutMs", settings.ConnectTimeoutMs);
    transport->settings.idleTimeoutMs = idleTimeoutMs;
    if (!transport->connectAndSetup(host, port, settings, params, log)) return false;
    if (settings.get_TcpNoDelay()) {
        if (const Ref<Socket2> carrier = transport->carrier()) carrier->getUnderlyingSocket().setTcpNoDelay(true, log);
    }
    const bool sent = transport->sendIgnore({}, params, log);
    const std::scoped_lock lock(streamMutex_);
    sshTunnel_ = std::move(transport);
    return sent;
}

bool Socket2::sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshAuthenticatePw");
    const Ref<SshTransport> transport = getSshTransport();
    if (!transport) return log.fail("No SSH connection established!");
    int failReason = 0;
    bool changeRequested = false;
    if (transport->sshAuthenticatePw(login, password, failReason, changeRequested, params, log)) return true;
    log.LogError("SSH password authentication failed.");
    if (params.connectionClosed || params.fatalError) {
        log.LogError("Socket connection lost.  Must reconnect with SSH server.");
        releaseSshTunnel(params, log);
    }
    return false;
}

bool Socket2::sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshAuthenticatePk");
    const Ref<SshTransport> transport = getSshTransport();
    if (!transport) return log.fail("No SSH connection established!");
    int failReason = 0;
    if (transport->sshAuthenticatePk(login, std::nullopt, key, failReason, params, log)) return true;
    log.LogError("SSH publickey authentication failed.");
    if (params.connectionClosed || params.fatalError) {
        log.LogError("Socket connection lost.");
        releaseSshTunnel(params, log);
    }
    return false;
}

bool Socket2::connectThroughSshTunnel(std::string_view host, int port, bool tls, _clsTcp& settings,
                                      SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshOpenChannel");
    LogNull quiet;
    (void)sshCloseChannel(params, quiet);
    const Ref<SshTransport> transport = getSshTransport();
    if (!transport) return log.fail("No SSH connection established!");
    readAhead_.clear();
    destination_ = {std::string(host), port};
    viaProxy_ = params.viaProxy = false;
    if (log.verbose()) log.LogInfo("Opening new SSH channel within SSH tunnel.");
    SshReadParams rp = tunnelReadParams(idleTimeoutMs);
    bool disconnected = false;
    auto channel = openSshChannelStream(*transport, host, port, kTunnelMaxPacket, rp, params, log, disconnected);
    if (!channel) {
        if (disconnected) releaseSshTunnel(params, log);
        return false;
    }
    log.LogDataLong("clientChannelNum", channel->channelNum());
    useSshChannel(channel);
    if (!tls) return true;
    if (log.verbose()) log.LogInfo("Setting up SSL/TLS to run through an SSH tunnel...");
    return startTls(TlsStart::OverSsh, host, settings, idleTimeoutMs, params, log);
}

bool Socket2::sshCloseChannel(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshCloseChannel");
    if (!getSshTransport()) return log.fail("No SSH connection exists.");
    std::shared_ptr<ByteStream> channel;
    {
        const std::scoped_lock lock(streamMutex_);
        channel = std::move(sshChannel_);
    }
    if (!channel) return true;
    // Over TLS the TLS layer goes first; closing it closes the channel beneath.
    stream()->close({.maxWaitMs = idleTimeoutMs, .sendCloseNotify = isTls()}, params.progress, log);
    channel->close({.maxWaitMs = idleTimeoutMs}, params.progress, log);
    setStream(socket_);
    return true;
}

bool Socket2::sshCloseTunnel(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshCloseTunnel");
    LogNull quiet;
    if (getSshTransport()) (void)sshCloseChannel(params, quiet);
    releaseSshTunnel(params, log);
    return true;
}

void Socket2::releaseSshTunnel(SocketParams& params, LogBase& log) {
    Ref<SshTransport> transport;
    std::shared_ptr<ByteStream> channel;
    {
        const std::scoped_lock lock(streamMutex_);
        transport = std::move(sshTunnel_);
        channel = std::move(sshChannel_);
    }
    if (channel) setStream(socket_);
    channel = nullptr;
    if (!transport) return;
    // The last holder says goodbye to the server; the channel streams of other connections hold references too.
    if (transport->getRefCount() == 1 && transport->isConnected(log)) {
        (void)transport->sendDisconnect(params, log);
        transport->forceDisconnectSocket(log);
    }
}

Ref<Socket2> Socket2::cloneForNewSshChannel(LogBase& log) {
    LogContextExitor context(log, "cloneForNewSshChannel");
    const Ref<SshTransport> transport = getSshTransport();
    if (!transport) {
        log.LogError("Not an SSH tunnel..");
        return nullptr;
    }
    auto clone = makeRef<Socket2>();
    clone->idleTimeoutMs = idleTimeoutMs.load();
    clone->setSshTransport(transport);
    return clone;
}

void Socket2::setSshTransport(Ref<SshTransport> transport) {
    const std::scoped_lock lock(streamMutex_);
    sshTunnel_ = std::move(transport);
}

Ref<SshTransport> Socket2::getSshTransport() const {
    {
        const std::scoped_lock lock(streamMutex_);
        if (sshTunnel_) return sshTunnel_;
    }
    const auto* channel = dynamic_cast<const SshChannelStream*>(stream().get());
    return channel ? channel->transport() : nullptr;
}

bool Socket2::hasSshTunnel() const {
    const std::scoped_lock lock(streamMutex_);
    return static_cast<bool>(sshTunnel_);
}

void Socket2::useSshChannel(std::shared_ptr<ByteStream> channel) {
    {
        const std::scoped_lock lock(streamMutex_);
        sshChannel_ = channel;
    }
    setStream(std::move(channel));
}

}  // namespace vantrel
