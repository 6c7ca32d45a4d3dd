#include "net/sftp/sftp_link.h"

#include "core/byte_reader.h"
#include "core/bytes.h"
#include "core/log_base.h"
#include "net/sftp/sftp_names.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

namespace {
// Room for the headers of a CHANNEL_DATA message within the peer's packet size.
constexpr uint32_t kChannelDataOverhead = 64;
// Ids of abandoned requests that are remembered; a hostile server cannot make the set grow without end.
constexpr size_t kMaxAbandoned = 4096;
}  // namespace

void SftpLink::attach(Ref<SshTransport> transport, uint32_t channelNum, uint32_t peerMaxPacket) {
    transport_ = std::move(transport);
    layer_ = transport_ ? SshChannels::of(*transport_) : nullptr;
    channelNum_ = channelNum;
    peerMaxPacket_ = peerMaxPacket;
    clearInput();
}

void SftpLink::detach() {
    layer_.reset();
    transport_ = nullptr;
    channelNum_ = 0;
    peerMaxPacket_ = 0;
    clearInput();
}

void SftpLink::clearInput() {
    in_.clear();
    inPos_ = 0;
    broken_ = false;
    abandoned_.clear();
}

bool SftpLink::channelUsable() const {
    if (!layer_ || !transport_) return false;
    const ChannelCheckout channel = layer_->channelPool().checkoutIfUsable(channelNum_);
    return channel && !channel->receivedClose;
}

uint32_t SftpLink::serverWindow() const {
    SshChannelInfo info;
    if (!layer_ || !layer_->channelPool().getChannelInfo(channelNum_, info)) return 0;
    return info.serverWindow;
}

uint32_t SftpLink::serverInitialWindow() const {
    SshChannelInfo info;
    if (!layer_ || !layer_->channelPool().getChannelInfo(channelNum_, info)) return 0;
    return info.serverInitialWindow;
}

void SftpLink::sessionLog(std::string_view prefix, std::string_view text) {
    if (transport_ && transport_->settings.keepSessionLog) transport_->logSessionMessage(prefix, text);
}

bool SftpLink::sendPacket(bool direct, uint8_t type, ByteView body, uint32_t& requestId, SocketParams& sp,
                          LogBase& log) {
    requestId = 0;
    if (!channelUsable()) return false;
    LogContextExitor context(log, "sendPacket", log.verbose());
    if (type != fxp::kRead) sessionLog("SFTP> Sending ", fxpMsgName(type));
    out_.clear();
    if (type == fxp::kInit) {
        out_.appendUint32_be(static_cast<uint32_t>(body.size() + 1));
        out_.appendChar(type);
    } else {
        out_.appendUint32_be(static_cast<uint32_t>(body.size() + 5));
        out_.appendChar(type);
        requestId = nextId_++;
        out_.appendUint32_be(requestId);
    }
    out_.append(body);

    SshReadParams rp;
    rp.channelNum = channelNum_;
    setReadWaits(rp, idleTimeoutMs);
    SshChannelInfo info;
    const bool fits = layer_->channelPool().getChannelInfo(channelNum_, info) && out_.size() <= info.serverWindow &&
                      (info.serverMaxPacket == 0 || out_.size() + kChannelDataOverhead <= info.serverMaxPacket);
    const bool sent = direct && fits ? sendChannelData(*layer_, channelNum_, out_.view(), rp, sp, log)
                                     : channelSendData2(*layer_, channelNum_, out_.view(), peerMaxPacket_, rp, sp, log);
    if (!sent) sessionLog("SFTP! ", "Send Failed.");
    return sent;
}

bool SftpLink::readMore(SftpReadEnd& end, SocketParams& sp, LogBase& log) {
    if (!channelUsable()) {
        log.LogError("Cannot read SFTP packets, no connection.");
        end.channelGone = true;
        return false;
    }
    if (inPos_ != 0) {
        in_.removeHead(inPos_);
        inPos_ = 0;
    }
    SshChannelInfo info;
    const bool ended =
        layer_->channelPool().getChannelInfo(channelNum_, info) && (info.receivedEof || info.receivedClose);
    SshReadParams rp;
    rp.channelNum = channelNum_;
    rp.dataDestination = &in_;
    rp.stderrToStdout = false;
    // After the server's EOF only what is already buffered can come.
    rp.idleTimeoutMs = ended ? 0 : sshIdleWait(idleTimeoutMs);
    rp.totalTimeoutMs = 0;
    const size_t before = in_.size();
    const bool read = readChannelDataEx(*layer_, channelNum_, true, rp, sp, log);
    if (in_.size() > before) return true;
    end.disconnect = rp.receivedDisconnect;
    end.eof = rp.receivedEof || info.receivedEof;
    end.close = rp.receivedClose || info.receivedClose;
    end.channelGone = rp.channelGone;
    end.exitStatus = rp.receivedExitStatus;
    if (!read) return false;
    if (end.eof) log.LogInfo("Received EOF..");
    if (end.close) log.LogInfo("Received Close");
    if (end.channelGone) log.LogError("Channel no longer exists.");
    if (end.eof || end.close || end.channelGone || end.exitStatus) return false;
    // Nothing came and nothing ended: the poll of an ended channel, or a message of another kind.
    return !ended;
}

bool SftpLink::readPacket(SftpReply& reply, SftpReadEnd& end, SocketParams& sp, LogBase& log) {
    end = {};
    for (;;) {
        const size_t available = in_.size() - inPos_;
        if (available >= 4) {
            const uint8_t* start = in_.data() + inPos_;
            const uint32_t length = loadBe32(start);
            if (length == 0 || length > kMaxSftpPacket) {
                log.LogError("Invalid SFTP packet length.");
                log.LogDataLong("packetLength", length);
                sessionLog("SFTP! ", "Invalid SFTP packet length.");
                end.malformed = broken_ = true;
                return false;
            }
            if (available >= uint64_t{length} + 4) {
                reply.packet = ByteView(start, length + 4);
                reply.type = start[4];
                reply.id = 0;
                inPos_ += length + 4;
                if (reply.type != fxp::kVersion) {
                    if (length < 5) {
                        log.LogError("Incoming message size is too small.");
                        log.LogDataLong("msgSize", length + 4);
                        sessionLog("SFTP! ", "Incoming message size is too small.");
                        end.malformed = broken_ = true;
                        return false;
                    }
                    reply.id = loadBe32(start + 5);
                }
                if (reply.type != fxp::kData) sessionLog("SFTP< Received ", fxpMsgName(reply.type));
                return true;
            }
        }
        if (!readMore(end, sp, log)) return false;
    }
}

bool SftpLink::readReplyTo(uint32_t requestId, SftpReply& reply, SftpReadEnd& end, SocketParams& sp, LogBase& log) {
    for (;;) {
        if (!readPacket(reply, end, sp, log)) return false;
        if (reply.id == requestId) return true;
        if (takeAbandoned(reply.id)) {
            if (log.verbose()) log.LogInfo("Passed over the reply of an abandoned request.");
            continue;
        }
        log.LogError("Received a reply for another request.");
        log.LogDataLong("requestId", requestId);
        log.LogDataLong("replyRequestId", reply.id);
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        end.malformed = broken_ = true;
        return false;
    }
}

void SftpLink::abandon(uint32_t requestId) {
    if (abandoned_.size() >= kMaxAbandoned) abandoned_.erase(abandoned_.begin());
    abandoned_.insert(requestId);
}

SftpStatus decodeStatus(const SftpReply& reply) {
    ByteReader in(reply.body());
    SftpStatus status;
    const uint32_t code = in.u32();
    status.hasCode = in.ok();
    if (status.hasCode) status.code = code;
    status.message = in.prefixed32();
    status.complete = in.ok();
    return status;
}

ByteView decodeHandle(const SftpReply& reply) {
    ByteReader in(reply.body());
    const ByteView handle = in.prefixed32();
    return in.ok() ? handle : ByteView();
}

}  // namespace vantrel
