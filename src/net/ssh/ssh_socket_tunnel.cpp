#include "net/ssh/ssh_socket_tunnel.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/connection/socket2.h"
#include "net/socket/cls_tcp.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_channel_stream.h"
#include "net/ssh/ssh_transport.h"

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

/// Each connection that holds the transport has one of these.
class SshConnectionTunnel final : public ConnectionTunnel {
public:
    explicit SshConnectionTunnel(Ref<SshTransport> transport) : transport_(std::move(transport)) {}

    std::shared_ptr<ByteStream> openStream(std::string_view host, int port, uint32_t idleTimeoutMs,
                                           SocketParams& params, LogBase& log, bool& lost) override {
        SshReadParams rp = tunnelReadParams(idleTimeoutMs);
        auto channel = openSshChannelStream(*transport_, host, port, kTunnelMaxPacket, rp, params, log, lost);
        if (channel) log.LogDataLong("clientChannelNum", channel->channelNum());
        return channel;
    }

    void release(SocketParams& params, LogBase& log) override {
        // The last holder says goodbye to the server; the channel streams of other connections hold references too.
        if (transport_->getRefCount() == 1 && transport_->isConnected(log)) {
            (void)transport_->sendDisconnect(params, log);
            transport_->forceDisconnectSocket(log);
        }
    }

    const Ref<SshTransport>& transport() const { return transport_; }

private:
    Ref<SshTransport> transport_;
};

Ref<SshTransport> tunnelTransport(const Socket2& connection) {
    const auto* held = dynamic_cast<const SshConnectionTunnel*>(connection.tunnel().get());
    return held ? held->transport() : nullptr;
}

}  // namespace

bool sshTunnel(Socket2& connection, std::string_view host, int port, _clsTcp& settings, SocketParams& params,
               LogBase& log) {
    LogContextExitor context(log, "sshTunnel");
    host = trimmed(host);
    connection.dropTunnel();
    auto transport = makeRef<SshTransport>();
    transport->settings.keepAliveIntervalMs = kTunnelKeepAliveMs;
    transport->settings.keepSessionLog = false;
    log.LogDataLong("tunnelIdleTimeoutMs", connection.idleTimeoutMs.load());
    log.LogDataLong("tunnelConnectTimeoutMs", settings.ConnectTimeoutMs);
    transport->settings.idleTimeoutMs = connection.idleTimeoutMs;
    if (!transport->connectAndSetup(host, port, settings, params, log)) return false;
    if (settings.get_TcpNoDelay()) {
        if (const Ref<Socket2> carrier = transport->carrier()) carrier->getUnderlyingSocket().setTcpNoDelay(true, log);
    }
    const bool sent = transport->sendIgnore({}, params, log);
    connection.setTunnel(std::make_shared<SshConnectionTunnel>(std::move(transport)));
    return sent;
}

bool sshAuthenticatePw(Socket2& connection, std::string_view login, std::string_view password, SocketParams& params,
                       LogBase& log) {
    LogContextExitor context(log, "sshAuthenticatePw");
    const Ref<SshTransport> transport = getSshTransport(connection);
    if (!transport) return log.fail("No SSH connection established!");
    int failReason = 0;
    bool changeRequested = false;
    if (transport->sshAuthenticatePw(login, password, failReason, changeRequested, params, log)) return true;
    log.LogError("SSH password authentication failed.");
    if (params.connectionClosed || params.fatalError) {
        log.LogError("Socket connection lost.  Must reconnect with SSH server.");
        connection.releaseTunnel(params, log);
    }
    return false;
}

bool sshAuthenticatePk(Socket2& connection, std::string_view login, const _vnPublicKey& key, SocketParams& params,
                       LogBase& log) {
    LogContextExitor context(log, "sshAuthenticatePk");
    const Ref<SshTransport> transport = getSshTransport(connection);
    if (!transport) return log.fail("No SSH connection established!");
    int failReason = 0;
    if (transport->sshAuthenticatePk(login, std::nullopt, key, failReason, params, log)) return true;
    log.LogError("SSH publickey authentication failed.");
    if (params.connectionClosed || params.fatalError) {
        log.LogError("Socket connection lost.");
        connection.releaseTunnel(params, log);
    }
    return false;
}

bool sshCloseChannel(Socket2& connection, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshCloseChannel");
    if (!getSshTransport(connection)) return log.fail("No SSH connection exists.");
    connection.closeTunnelStream(params, log);
    return true;
}

bool sshCloseTunnel(Socket2& connection, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshCloseTunnel");
    LogNull quiet;
    if (getSshTransport(connection)) (void)sshCloseChannel(connection, params, quiet);
    connection.releaseTunnel(params, log);
    return true;
}

Ref<Socket2> cloneForNewSshChannel(Socket2& connection, LogBase& log) {
    LogContextExitor context(log, "cloneForNewSshChannel");
    const Ref<SshTransport> transport = getSshTransport(connection);
    if (!transport) {
        log.LogError("Not an SSH tunnel..");
        return nullptr;
    }
    auto clone = makeRef<Socket2>();
    clone->idleTimeoutMs = connection.idleTimeoutMs.load();
    setSshTransport(*clone, transport);
    return clone;
}

void setSshTransport(Socket2& connection, Ref<SshTransport> transport) {
    connection.setTunnel(transport ? std::make_shared<SshConnectionTunnel>(std::move(transport)) : nullptr);
}

Ref<SshTransport> getSshTransport(const Socket2& connection) {
    if (Ref<SshTransport> transport = tunnelTransport(connection)) return transport;
    const auto* channel = dynamic_cast<const SshChannelStream*>(connection.currentStream().get());
    return channel ? channel->transport() : nullptr;
}

}  // namespace vantrel
