#include "net/ssh/ssh_channel_stream.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

SshChannelStream::SshChannelStream(Ref<SshTransport> transport, uint32_t channelNum)
    : transport_(std::move(transport)), channelNum_(channelNum) {}

SshChannelStream::~SshChannelStream() {
    LogNull log;
    ProgressMonitor progress;
    close({}, progress, log);
}

bool SshChannelStream::sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    params.bytesSent = 0;
    SshReadParams rp;
    rp.idleTimeoutMs = waitLimitMs(timeoutMs);
    rp.totalTimeoutMs = waitLimitMs(timeoutMs);
    const auto channels = SshChannels::of(*transport_);
    const bool sent = channelSendData2(*channels, channelNum_, bytes, 32768, rp, params, log);
    if (sent) params.bytesSent = bytes.size();
    return sent;
}

bool SshChannelStream::receiveBytes(DataBuffer& out, size_t, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    const auto channels = SshChannels::of(*transport_);
    SshReadParams rp;
    rp.idleTimeoutMs = timeoutMs == kNoWaitMs ? 0 : waitLimitMs(timeoutMs);
    rp.totalTimeoutMs = timeoutMs == kNoWaitMs ? 0 : waitLimitMs(timeoutMs);
    rp.dataDestination = &out;
    rp.stderrToStdout = true;
    const size_t before = out.size();
    const bool read = readChannelData(*channels, channelNum_, rp, params, log);
    if (out.size() > before) {
        params.initFlags();
        return true;
    }
    if (rp.channelGone || rp.receivedEof || rp.receivedClose || rp.receivedDisconnect) {
        // The peer has closed its side: the end of the stream.
        params.connectionClosed = true;
        params.sshChannelClosed = rp.receivedClose;
        if (rp.receivedClose) channels->channelPool().moveClosedChannels();
        return false;
    }
    return read;
}

bool SshChannelStream::hasBufferedInput() const {
    // A packet that the transport has read but not yet opened is invisible to a poll of the socket.
    if (transport_->hasBufferedInput()) return true;
    const auto layer = std::dynamic_pointer_cast<SshChannels>(transport_->channelLayer());
    if (!layer) return false;
    const ChannelCheckout channel = layer->channelPool().checkoutAnyChannel(channelNum_);
    return channel && !channel->m_dataPickup.empty();
}

bool SshChannelStream::isConnected(LogBase& log) {
    if (closed_ || !transport_->isConnected(log)) return false;
    const auto layer = SshChannels::of(*transport_);
    const ChannelCheckout channel = layer->channelPool().checkoutAnyChannel(channelNum_);
    return channel && (!(channel->receivedClose || channel->receivedEof) || !channel->m_dataPickup.empty());
}

void SshChannelStream::close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) {
    if (closed_) return;
    closed_ = true;
    const auto channels = SshChannels::of(*transport_);
    SocketParams params(progress);
    SshReadParams rp;
    rp.idleTimeoutMs = options.abortive ? 0 : waitLimitMs(std::max<uint32_t>(options.maxWaitMs, 1));
    rp.totalTimeoutMs = rp.idleTimeoutMs;
    bool disconnected = false;
    if (transport_->isConnected(log)) (void)closeChannel(*channels, channelNum_, disconnected, rp, params, log);
    (void)channels->channelPool().removeChannel(channelNum_);
    channels->channelPool().moveClosedChannels();
}

VantrelSocket& SshChannelStream::carrier() {
    const Ref<Socket2> socket = transport_->carrier();
    return socket->getUnderlyingSocket();
}

std::shared_ptr<SshChannelStream> openSshChannelStream(SshTransport& transport, std::string_view host, int port,
                                                       uint32_t maxPacket, SshReadParams& rp, SocketParams& sp,
                                                       LogBase& log, bool& disconnected) {
    auto channel = std::make_unique<SshChannel>();
    channel->ownerKind = ChannelOwner::connection;
    channel->channelType = "direct-tcpip";
    channel->clientMaxPacket = std::min(maxPacket, kSshMaxChannelPacket);
    channel->directHost = trimmed(host, " \t\r\n");
    channel->directPort = static_cast<uint32_t>(port);
    const auto channels = SshChannels::of(transport);
    ChannelOpenResult result;
    disconnected = false;
    if (!sshTransportOpenChannel(*channels, std::move(channel), result, rp, sp, log)) {
        log.LogError("Failed to open direct-tcpip channel");
        log.LogDataLong("failCode", result.reasonCode);
        log.LogData("failReason", result.description);
        disconnected = result.disconnected;
        if (disconnected) log.LogError("SSH server disconnected.");
        return nullptr;
    }
    if (log.verbose()) {
        log.LogInfo("[SSH] Direct TCP/IP channel successfully opened.");
        log.LogDataLong("sshChannelNum", result.channelNum);
    }
    return std::make_shared<SshChannelStream>(Ref(&transport), result.channelNum);
}

Ref<Socket2> openSshChannelConnection(SshTransport& transport, std::string_view host, int port, uint32_t maxPacket,
                                      SshReadParams& rp, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "openSshChannelConnection");
    bool disconnected = false;
    auto channel = openSshChannelStream(transport, host, port, maxPacket, rp, sp, log, disconnected);
    if (!channel) return nullptr;
    auto connection = makeRef<Socket2>();
    connection->useTunnelStream(std::move(channel));
    return connection;
}

}  // namespace vantrel
