// The SFTP packet layer on one session channel: framing, request ids, and whole replies taken from the channel data,
// which is parsed in place.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "core/data_buffer.h"
#include "net/sftp/sftp_names.h"

namespace vantrel {

class LogBase;
class SshChannelStream;
struct SocketParams;

/// No reply may claim to be longer.
inline constexpr uint32_t kMaxSftpPacket = 4'000'000;

/// One reply, viewed in the read buffer: valid until the next read.
struct SftpReply {
    uint8_t type = 0;
    uint32_t id = 0;  ///< 0 for SSH_FXP_VERSION
    ByteView packet;  ///< the whole packet, length field included
    ByteView body() const { return packet.size() > 9 ? packet.subspan(9) : ByteView(); }
};

/// The fields of an SSH_FXP_STATUS reply, the message as a view into it. A packet cut short before its code reads as
/// a badly formed message, so that it never passes for success.
struct SftpStatus {
    uint32_t code = fx::kBadMessage;
    ByteView message;
    bool hasCode = false;   ///< the packet holds the code
    bool complete = false;  ///< and the message after it
};
SftpStatus decodeStatus(const SftpReply& reply);
/// The handle of an SSH_FXP_HANDLE reply, as a view into it; empty when the packet holds none.
ByteView decodeHandle(const SftpReply& reply);

/// Why a read, or a send's wait for the server's window, ended without a packet.
struct SftpReadEnd {
    bool disconnect = false;
    bool eof = false;
    bool close = false;
    bool channelGone = false;
    bool exitStatus = false;
    bool malformed = false;  ///< the server's framing can no longer be trusted
};

class SftpLink {
public:
    /// A new channel, whose opener keeps it; what was read from an earlier one is dropped. The server's largest
    /// packet on the channel becomes the peer's maximum packet.
    void attach(std::shared_ptr<SshChannelStream> channel);
    void detach();
    void clearInput();

    /// Null without a channel.
    const std::shared_ptr<SshChannelStream>& channel() const { return channel_; }
    uint32_t peerMaxPacket() const { return peerMaxPacket_; }
    void setPeerMaxPacket(uint32_t size) { peerMaxPacket_ = size; }
    /// There is a channel and its transport's pool holds it as usable.
    bool channelUsable() const;
    /// The window that the server announced when the channel opened; 0 without one.
    uint32_t serverInitialWindow() const;

    /// Frames and sends one packet, and gives the request id that it carries (0 for SSH_FXP_INIT). `direct` sends it
    /// as one message when it fits the peer's window and packet size; otherwise, and always when not direct, it goes
    /// in chunks that wait for window. A wait that met the server's DISCONNECT sets `end.disconnect`.
    [[nodiscard]] bool sendPacket(bool direct, uint8_t type, ByteView body, uint32_t& requestId, SftpReadEnd& end,
                                  SocketParams& sp, LogBase& log);

    /// The next whole packet. False with `end` telling why.
    [[nodiscard]] bool readPacket(SftpReply& reply, SftpReadEnd& end, SocketParams& sp, LogBase& log);
    /// The reply to one request; replies of abandoned requests are passed over, any other id is a fault.
    [[nodiscard]] bool readReplyTo(uint32_t requestId, SftpReply& reply, SftpReadEnd& end, SocketParams& sp,
                                   LogBase& log);

    /// Replies that will still come for a request that nobody waits for any more.
    void abandon(uint32_t requestId);
    bool takeAbandoned(uint32_t requestId) { return abandoned_.erase(requestId) != 0; }
    size_t abandonedCount() const { return abandoned_.size(); }

    /// A reply broke the framing or the order of the protocol: the connection must go.
    bool broken() const { return broken_; }
    void markBroken() { broken_ = true; }

    uint32_t nextRequestId() const { return nextId_; }
    uint32_t idleTimeoutMs = 30000;

private:
    bool readMore(SftpReadEnd& end, SocketParams& sp, LogBase& log);
    void sessionLog(std::string_view prefix, std::string_view text);

    std::shared_ptr<SshChannelStream> channel_;
    uint32_t peerMaxPacket_ = 0;
    uint32_t nextId_ = 1;  // never reset: ids keep rising across connections
    DataBuffer out_;
    DataBuffer in_;
    size_t inPos_ = 0;
    bool broken_ = false;
    std::set<uint32_t> abandoned_;
};

}  // namespace vantrel
