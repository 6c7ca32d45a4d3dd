#include "net/sftp/sftp_link.h"

#include "core/byte_reader.h"
#include "core/bytes.h"
#include "core/log_base.h"
#include "net/sftp/sftp_names.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_channel_stream.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

namespace {
// Ids of abandoned requests that are remembered; a hostile server cannot make the set grow without end.
constexpr size_t kMaxAbandoned = 4096;
}  // namespace

void SftpLink::attach(std::shared_ptr<SshChannelStream> channel) {
    channel_ = std::move(channel);
    peerMaxPacket_ = channel_ ? channel_->peerMaxPacket() : 0;
    clearInput();
}

void SftpLink::detach() {
    channel_.reset();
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
    return channel_ && channel_->usable();
}

uint32_t SftpLink::serverInitialWindow() const {
    return channel_ ? channel_->serverInitialWindow() : 0;
}

void SftpLink::sessionLog(std::string_view prefix, std::string_view text) {
    if (!channel_) return;
    SshTransport& transport = *channel_->transport();
    if (transport.settings.keepSessionLog) transport.logSessionMessage(prefix, text);
}

bool SftpLink::sendPacket(bool direct, uint8_t type, ByteView body, uint32_t& requestId, SftpReadEnd& end,
                          SocketParams& sp, LogBase& log) {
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

    bool disconnected = false;
    const bool sent = channel_->sendMessage(out_.view(), direct, peerMaxPacket_, idleTimeoutMs, disconnected, sp, log);
    if (disconnected) end.disconnect = true;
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
    SshChannelEnds ends;
    const size_t before = in_.size();
    const bool read = channel_->receiveData(in_, idleTimeoutMs, ends, sp, log);
    if (in_.size() > before) return true;
    end.disconnect = ends.disconnect;
    end.eof = ends.eof;
    end.close = ends.close;
    end.channelGone = ends.channelGone;
    end.exitStatus = ends.exitStatus;
    if (!read) return false;
    if (end.eof) log.LogInfo("Received EOF..");
    if (end.close) log.LogInfo("Received Close");
    if (end.channelGone) log.LogError("Channel no longer exists.");
    // A channel that had ended before the read reports its EOF or CLOSE here too.
    if (end.eof || end.close || end.channelGone || end.exitStatus) return false;
    // Nothing came and nothing ended: a message of another kind.
    return true;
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
