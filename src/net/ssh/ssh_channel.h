// The records of the channels that one SSH connection carries (RFC 4254 section 5), the pools that own them, and the
// options and results of one wait for channel traffic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/data_buffer.h"
#include "net/ssh/ssh_read_params.h"

namespace vantrel {

class LogBase;
class TunnelClientEnd;
class SshChannel;

inline constexpr uint32_t kAnyChannel = kAnySshChannel;

/// Who opened a channel.
enum class ChannelOwner : uint32_t { unset = 0, sftp = 1, ssh = 2, tunnelClient = 3, connection = 4 };

/// Hears of every CHANNEL_DATA, EOF and CLOSE as the read loop files it. The data of a CHANNEL_DATA then goes to the
/// handler alone, in the read parameters' returnPayload.
class SshChannelMessageHandler {
public:
    virtual ~SshChannelMessageHandler() = default;
    virtual void handleChannelMessage(SshReadParams& readParams, SshChannel& channel, LogBase& log) = 0;
};

/// What a request needs of a channel: its numbers, its windows and which of the closing messages came and went. The
/// pool hands out copies of it, taken under its lock, so that a request can be built without holding the channel.
struct SshChannelInfo {
    static constexpr uint32_t kDefaultWindow = 0x200000;
    static constexpr uint32_t kDefaultMaxPacket = 32768;

    uint32_t clientChannelNum = 0;
    uint32_t clientMaxPacket = kDefaultMaxPacket;
    uint32_t serverChannelNum = 0;
    uint32_t serverMaxPacket = 0;
    uint32_t serverInitialWindow = 0;
    uint32_t clientWindow = kDefaultWindow;
    uint32_t serverWindow = 0;
    bool receivedEof = false;
    bool receivedClose = false;
    bool sentEof = false;
    bool sentClose = false;
    bool disconnected = false;
    bool receivedExitStatus = false;
    bool receivedExitSignal = false;
};

/// The state of one channel. A record is used only while checked out of its pool.
class SshChannel : public SshChannelInfo {
public:
    SshChannel() = default;
    SshChannel(const SshChannel&) = delete;

    /// CLOSE, EOF, an exit status or an exit signal has come, or the connection is gone.
    bool isFinished() const {
        return receivedClose || receivedEof || receivedExitStatus || receivedExitSignal || disconnected;
    }
    bool isDrained() const { return m_dataPickup.empty() && extendedDataPickup.empty(); }
    void logInfo(LogBase& log) const;

    std::atomic<uint32_t> checkoutCount = 0;
    bool releasePending = false;
    bool markedForRelease = false;
    std::shared_ptr<TunnelClientEnd> tunnelClient;

    ChannelOwner ownerKind = ChannelOwner::unset;
    std::string channelType;
    uint32_t clientInitialWindow = kDefaultWindow;

    DataBuffer m_dataPickup;
    DataBuffer extendedDataPickup;

    uint32_t exitStatus = 0;
    std::string signalName;
    bool coreDumped = false;
    std::string errorMessage;

    std::string x11OriginatorAddress;
    uint32_t x11OriginatorPort = 0;
    std::string directHost;
    uint32_t directPort = 0;
};

/// Returns its check-out on every exit path.
class ChannelCheckout {
public:
    ChannelCheckout() = default;
    explicit ChannelCheckout(SshChannel* channel) : channel_(channel) {}
    ChannelCheckout(ChannelCheckout&& other) noexcept : channel_(std::exchange(other.channel_, nullptr)) {}
    ChannelCheckout& operator=(ChannelCheckout&& other) noexcept;
    ~ChannelCheckout() { release(); }

    void release();
    SshChannel* get() const { return channel_; }
    SshChannel* operator->() const { return channel_; }
    SshChannel& operator*() const { return *channel_; }
    explicit operator bool() const { return channel_ != nullptr; }

private:
    SshChannel* channel_ = nullptr;
};

using ChannelList = std::vector<std::unique_ptr<SshChannel>>;

/// The open and closed channels of one transport. Its lock is always the innermost one.
class ChannelPool {
public:
    ChannelPool() = default;
    ChannelPool(const ChannelPool&) = delete;

    /// Takes ownership; a null channel is ignored.
    void addChannel(std::unique_ptr<SshChannel> channel);
    uint32_t numOpenChannels() const;
    ChannelCheckout checkoutOpenChannelAt(size_t index);
    /// The open list only.
    ChannelCheckout checkoutChannel(uint32_t number);
    /// The open list, then the closed list.
    ChannelCheckout checkoutAnyChannel(uint32_t number);
    /// As checkoutAnyChannel, but a disconnected channel gives nothing.
    ChannelCheckout checkoutIfUsable(uint32_t number);
    bool getChannelInfo(uint32_t number, SshChannelInfo& out) const;
    bool channelExists(uint32_t number) const;
    /// The first channel, closed list first, that has received CLOSE and whose number is in the set.
    bool findClosedChannelInSet(std::span<const int> numbers, uint32_t& found) const;
    /// Marks an open channel for release, and removes a closed one that nobody holds.
    bool removeChannel(uint32_t number);
    /// Moves channels that received CLOSE to the closed list, and deletes those that are done with.
    void moveClosedChannels();
    /// Marks every channel disconnected and hands them all over.
    void moveAllToDisconnected(ChannelList& out);
    void clearAll();
    void logChannels(LogBase& log) const;
    void toXml(std::string& out) const;

private:
    mutable std::mutex mutex_;
    ChannelList open_;
    ChannelList closed_;
};

/// Walks from the end, so that of two channels with one number the one added last wins.
SshChannel* findChannelInList(const ChannelList& list, uint32_t number);
/// Deletes released channels that nobody holds, and removes or marks the one with `number`.
bool removeFromList(ChannelList& list, uint32_t number);
ChannelCheckout checkout(SshChannel* channel);
void channelListToXml(std::string& out, std::string_view elementName, const ChannelList& list);

inline constexpr uint32_t kSixHoursMs = 21'600'000;

/// A timeout setting as a per-message wait: 0 is six hours, and 0xABCD0123 a poll.
constexpr uint32_t sshIdleWait(uint32_t timeoutMs) {
    if (timeoutMs == 0xABCD0123) return 0;
    return timeoutMs == 0 ? kSixHoursMs : timeoutMs;
}

/// The waits of a caller's setting: each message waits that long (0: six hours), and so does the whole, unless 0.
inline void setReadWaits(SshReadParams& read, uint32_t timeoutMs) {
    read.idleTimeoutMs = timeoutMs == 0 ? kSixHoursMs : timeoutMs;
    read.totalTimeoutMs = timeoutMs;
}
/// Copies the end flags and the exit status of the awaited channel.
void copyChannelState(SshReadParams& read, const SshChannel& channel);

}  // namespace vantrel
