/*
 * Presents one numbered channel of a shared SSH transport both as a byte stream and as a message
 * channel. An object keeps only a channel number; the channel itself sits in the pool reached
 * through `channels_`, so each method looks it up there, or passes the number on, and has to cope
 * with its absence. Sends and reads fill an `SshReadParams` with waits and a destination, hand it
 * to the channel layer, and turn the flags that come back into results. The free functions at the
 * end open a channel first and then wrap its number in a stream.
 */
#include "net/ssh/ssh_channel_stream.h"

#include <utility>

#include "core/bytes.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

namespace {
// Room for the headers of a CHANNEL_DATA message within the server's packet size.
constexpr uint32_t kChannelDataOverhead = 64;
}  // namespace

// `channels_` is built from the member `transport_`, since the parameter has been moved from by
// then. This relies on `transport_` being declared before `channels_` in the class.
SshChannelStream::SshChannelStream(Ref<SshTransport> transport, uint32_t channelNum, Lifetime lifetime)
    : transport_(std::move(transport)),
      channels_(SshChannels::of(*transport_)),
      channelNum_(channelNum),
      lifetime_(lifetime) {}

// A stream that leaves its channel sends nothing here, so the opener still has to close it.
// Otherwise this is a default close, which does nothing if `close` has already run.
SshChannelStream::~SshChannelStream() {
    if (lifetime_ == Lifetime::leavesChannel) return;
    LogNull log;
    ProgressMonitor progress;
    close({}, progress, log);
}

// `bytesSent` is all or nothing: after a failure it is 0, even if some chunks had already gone
// out.
bool SshChannelStream::sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    params.bytesSent = 0;
    SshReadParams rp;
    rp.idleTimeoutMs = waitLimitMs(timeoutMs);
    rp.totalTimeoutMs = waitLimitMs(timeoutMs);
    const bool sent = channelSendData2(*channels_, channelNum_, bytes, 32768, rp, params, log);
    if (sent) params.bytesSent = bytes.size();
    return sent;
}

// The size limit is ignored, so a read may append more than the caller asked for.
bool SshChannelStream::receiveBytes(DataBuffer& out, size_t, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    SshReadParams rp;
    rp.idleTimeoutMs = timeoutMs == kNoWaitMs ? 0 : waitLimitMs(timeoutMs);
    rp.totalTimeoutMs = timeoutMs == kNoWaitMs ? 0 : waitLimitMs(timeoutMs);
    rp.dataDestination = &out;
    // A byte stream has a single input, so error-stream data joins the rest. `receiveData` keeps
    // the two apart.
    rp.stderrToStdout = true;
    // `out` may already hold bytes, so only its growth shows that this read brought data.
    const size_t before = out.size();
    const bool read = readChannelData(*channels_, channelNum_, rp, params, log);
    // Data takes precedence over whatever else the read met. If 100 bytes arrive together with the
    // EOF, the flags are cleared and the call succeeds; the end is left for a later call that
    // brings no data.
    if (out.size() > before) {
        params.initFlags();
        return true;
    }
    if (rp.channelGone || rp.receivedEof || rp.receivedClose || rp.receivedDisconnect) {
        // The peer has closed its side: the end of the stream.
        params.connectionClosed = true;
        // An EOF without a CLOSE ends the input but is not reported as a closed channel.
        params.sshChannelClosed = rp.receivedClose;
        if (rp.receivedClose) channels_->channelPool().moveClosedChannels();
        return false;
    }
    // Nothing was appended on this path, so a true result does not mean that `out` has grown.
    return read;
}

bool SshChannelStream::hasBufferedInput() const {
    // A packet that the transport has read but not yet opened is invisible to a poll of the socket.
    if (transport_->hasBufferedInput()) return true;
    const ChannelCheckout channel = channels_->channelPool().checkoutAnyChannel(channelNum_);
    return channel && !channel->m_dataPickup.empty();
}

// A channel that has met EOF or CLOSE still counts as connected while unread data is held, so a
// caller that loops on this does not lose the tail.
bool SshChannelStream::isConnected(LogBase& log) {
    if (closed_ || !transport_->isConnected(log)) return false;
    const ChannelCheckout channel = channels_->channelPool().checkoutAnyChannel(channelNum_);
    return channel && (!(channel->receivedClose || channel->receivedEof) || !channel->m_dataPickup.empty());
}

void SshChannelStream::close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) {
    if (closed_) return;
    // Set before any step that can fail, so that a second call, or the destructor, does not repeat
    // the close.
    closed_ = true;
    SocketParams params(progress);
    SshReadParams rp;
    // A wait of 0 is raised to 1, which leaves the zero timeout to an abortive close.
    rp.idleTimeoutMs = options.abortive ? 0 : waitLimitMs(std::max<uint32_t>(options.maxWaitMs, 1));
    rp.totalTimeoutMs = rp.idleTimeoutMs;
    bool disconnected = false;
    // The result is dropped on purpose: the channel must leave the pool whether or not the server
    // could be told.
    if (transport_->isConnected(log)) (void)closeChannel(*channels_, channelNum_, disconnected, rp, params, log);
    (void)channels_->channelPool().removeChannel(channelNum_);
    channels_->channelPool().moveClosedChannels();
}

// The local `Ref` ends with the call, so the returned reference is good only while something else,
// such as the transport, holds the socket.
VantrelSocket& SshChannelStream::carrier() {
    const Ref<Socket2> socket = transport_->carrier();
    return socket->getUnderlyingSocket();
}

// EOF is not tested here: a server that has finished sending may still accept data.
bool SshChannelStream::usable() const {
    const ChannelCheckout channel = channels_->channelPool().checkoutIfUsable(channelNum_);
    return channel && !channel->receivedClose;
}

uint32_t SshChannelStream::serverInitialWindow() const {
    SshChannelInfo info;
    return channels_->channelPool().getChannelInfo(channelNum_, info) ? info.serverInitialWindow : 0;
}

uint32_t SshChannelStream::peerMaxPacket() const {
    SshChannelInfo info;
    return channels_->channelPool().getChannelInfo(channelNum_, info) ? info.serverMaxPacket : 0;
}

bool SshChannelStream::sendMessage(ByteView message, bool direct, uint32_t chunkSize, uint32_t timeoutMs,
                                   bool& disconnected, SocketParams& params, LogBase& log) {
    disconnected = false;
    SshReadParams rp;
    rp.channelNum = channelNum_;
    setReadWaits(rp, timeoutMs);
    SshChannelInfo info;
    // With a `serverMaxPacket` of 32768, a message of up to 32704 bytes fits, provided the window
    // is as large. A channel that is not in the pool never fits, so the chunked path is the one to
    // report it.
    const bool fits = channels_->channelPool().getChannelInfo(channelNum_, info) &&
                      message.size() <= info.serverWindow &&
                      (info.serverMaxPacket == 0 || message.size() + kChannelDataOverhead <= info.serverMaxPacket);
    const bool sent = direct && fits ? sendChannelData(*channels_, channelNum_, message, rp, params, log)
                                     : channelSendData2(*channels_, channelNum_, message, chunkSize, rp, params, log);
    disconnected = rp.sendMetDisconnect;
    return sent;
}

bool SshChannelStream::receiveData(DataBuffer& out, uint32_t timeoutMs, SshChannelEnds& ends, SocketParams& params,
                                   LogBase& log) {
    // Taken before the read, because an EOF or CLOSE from an earlier call need not show up in `rp`
    // again; `ends` combines both sources. Without the channel the fields keep their defaults.
    SshChannelInfo info;
    const bool ended =
        channels_->channelPool().getChannelInfo(channelNum_, info) && (info.receivedEof || info.receivedClose);
    SshReadParams rp;
    rp.channelNum = channelNum_;
    rp.dataDestination = &out;
    rp.stderrToStdout = false;
    // After the server's EOF only what is already held can come.
    rp.idleTimeoutMs = ended ? 0 : sshIdleWait(timeoutMs);
    rp.totalTimeoutMs = 0;
    const bool read = readChannelDataEx(*channels_, channelNum_, true, rp, params, log);
    ends.disconnect = rp.receivedDisconnect;
    ends.eof = rp.receivedEof || info.receivedEof;
    ends.close = rp.receivedClose || info.receivedClose;
    ends.channelGone = rp.channelGone;
    ends.exitStatus = rp.receivedExitStatus;
    return read;
}

// The exchange leaves an empty buffer behind, so each piece of text is handed out once.
DataBuffer SshChannelStream::takeErrorText() {
    const ChannelCheckout channel = channels_->channelPool().checkoutChannel(channelNum_);
    return channel ? std::exchange(channel->extendedDataPickup, DataBuffer()) : DataBuffer();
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
    // Becomes true only on the failure path, so a caller can tell a refusal from a lost server.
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
    // The stream holds its own reference to the transport and, by the default lifetime, closes the
    // channel when it is destroyed.
    return std::make_shared<SshChannelStream>(Ref(&transport), result.channelNum);
}

std::shared_ptr<SshChannelStream> openSubsystemStream(SshTransport& transport, const SubsystemChannelRequest& request,
                                                      SshReadParams& rp, SocketParams& sp, LogBase& log,
                                                      SubsystemStart& start) {
    start = {};
    auto channel = std::make_unique<SshChannel>();
    channel->channelType = "session";
    channel->ownerKind = request.owner;
    channel->clientInitialWindow = request.initialWindow;
    channel->clientWindow = request.initialWindow;
    channel->clientMaxPacket = request.maxPacket;
    // The raw pointer is taken before the move, which passes on ownership without changing the
    // object's address.
    rp.channelBeingOpened = channel.get();
    const auto channels = SshChannels::of(transport);
    if (!sshTransportOpenChannel(*channels, std::move(channel), start.open, rp, sp, log)) {
        start.disconnected = start.open.disconnected || rp.receivedDisconnect;
        return nullptr;
    }
    const uint32_t channelNum = start.open.channelNum;
    log.LogInfo("Session channel successfully opened.");
    log.LogDataLong("channelNum", channelNum);
    SshChannelInfo info;
    // The request needs the server's limits for this channel, and the channel may already have
    // left the pool by now.
    if (!channels->channelPool().getChannelInfo(channelNum, info)) {
        log.LogError("Channel no longer exists?");
        start.reached = SubsystemStart::Step::channelGone;
        return nullptr;
    }
    log.LogDataLong("maxChannelSendPacketSize", info.serverMaxPacket);
    bool disconnected = false;
    const bool requested = sendReqSubsystem(*channels, info, asBytes(request.subsystem), rp, sp, log, disconnected);
    start.reached = requested ? SubsystemStart::Step::started : SubsystemStart::Step::requestFailed;
    start.disconnected = !requested && (disconnected || rp.receivedDisconnect);
    // A stream is returned after a refused request too, so callers must check `start.reached` and
    // not just for null. The channel stays open until the opener closes it.
    return std::make_shared<SshChannelStream>(Ref(&transport), channelNum, SshChannelStream::Lifetime::leavesChannel);
}

Ref<Socket2> openSshChannelConnection(SshTransport& transport, std::string_view host, int port, uint32_t maxPacket,
                                      SshReadParams& rp, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "openSshChannelConnection");
    bool disconnected = false;
    auto channel = openSshChannelStream(transport, host, port, maxPacket, rp, sp, log, disconnected);
    if (!channel) return nullptr;
    auto connection = makeRef<Socket2>();
    // The connection takes over the stream, and through it the hold on the transport.
    connection->useTunnelStream(std::move(channel));
    return connection;
}

}  // namespace vantrel
