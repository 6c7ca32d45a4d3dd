// The connection protocol of RFC 4254 on one transport: opening channels, their requests, data flow and closing.
#pragma once

#include <string_view>

#include <mutex>
#include "core/ref_counted.h"
#include "net/socket/proxy_settings.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_channel.h"
#include "net/ssh/ssh_read_params.h"

namespace vantrel {

class SshTransport;

struct TtyMode;

/// What the channel layer needs of the transport beneath it. Every operation of the layer holds transportLock().
class SshChannelPort {
public:
    virtual ~SshChannelPort() = default;

    virtual ChannelPool& channelPool() = 0;
    virtual std::recursive_mutex& transportLock() = 0;
    /// The read loop: it files channel messages through processChannelMsg and hands others back.
    virtual bool readMessage(SshReadParams& readParams, SocketParams& params, LogBase& log) = 0;
    virtual bool readExpectedMessage(SshReadParams& readParams, bool skipWindowAdjust, SocketParams& params,
                                     LogBase& log) = 0;
    /// `sessionText` follows the name in the session log.
    virtual bool sendSshPacket(std::string_view name, std::string_view sessionText, const DataBuffer& payload,
                               SocketParams& params, LogBase& log) = 0;
    virtual bool sendIgnore(SocketParams& params, LogBase& log) = 0;
    /// Sends a keep-alive IGNORE when one is due.
    virtual bool checkSendIgnore(SocketParams& params, LogBase& log) = 0;
    /// Whether bytes wait, without blocking.
    virtual bool isIncomingDataAvailable(SocketParams& params, LogBase& log) = 0;
    virtual void disconnectSocket(SocketParams& params, LogBase& log) = 0;
    /// The local end of the carrying connection.
    virtual HostAndPort getSockName() = 0;
    virtual bool sessionLogging() const = 0;
    virtual void appendSessionLog(std::string_view line) = 0;
    /// Packets that the data sender sent since the read loop last ran.
    virtual uint32_t& sendsSinceRead() = 0;
    virtual bool serverVersionContains(std::string_view text) = 0;
};

/// The reply to a CHANNEL_OPEN.
struct ChannelOpenResult {
    uint32_t messageType = 0;
    uint32_t channelNum = kAnyChannel;
    uint32_t reasonCode = 0;
    std::string description;
    bool disconnected = false;
};

/// The next number of the process-wide counter that starts at 100.
uint32_t nextClientChannelNum();

// Opening.
[[nodiscard]] bool sshTransportOpenChannel(SshChannelPort& t, std::unique_ptr<SshChannel> channel,
                                           ChannelOpenResult& result, SshReadParams& rp, SocketParams& sp,
                                           LogBase& log);
/// The channel of one forwarded connection, owned by the pool; null when it cannot be opened.
SshChannel* openDirectTcpChannel(SshChannelPort& t, std::string_view host, uint32_t port, uint32_t& channelNum,
                                 SshReadParams& rp, SocketParams& sp, LogBase& log);

// Requests. Those that want a reply wait for it; `disconnected` tells a lost connection from a refusal.
struct PtyRequest {
    std::string_view termType;
    uint32_t widthChars = 80, heightRows = 24, widthPixels = 0, heightPixels = 0;
};
[[nodiscard]] bool sendReqPty(SshChannelPort& t, const SshChannelInfo& channel, const PtyRequest& pty,
                              std::span<const TtyMode> modes, SshReadParams& rp, SocketParams& sp, LogBase& log,
                              bool& disconnected);
[[nodiscard]] bool sendReqX11Forwarding(SshChannelPort& t, const SshChannelInfo& channel, bool singleConnection,
                                        std::string_view authProtocol, std::string_view authCookie, uint32_t screenNum,
                                        SshReadParams& rp, SocketParams& sp, LogBase& log, bool& disconnected);
[[nodiscard]] bool sendReqSetEnv(SshChannelPort& t, const SshChannelInfo& channel, std::string_view name,
                                 std::string_view value, SshReadParams& rp, SocketParams& sp, LogBase& log,
                                 bool& disconnected);
[[nodiscard]] bool sendReqShell(SshChannelPort& t, const SshChannelInfo& channel, SshReadParams& rp, SocketParams& sp,
                                LogBase& log, bool& disconnected);
[[nodiscard]] bool sendReqExec(SshChannelPort& t, const SshChannelInfo& channel, ByteView command, SshReadParams& rp,
                               SocketParams& sp, LogBase& log, bool& disconnected);
/// The name is already in the charset that goes on the wire.
[[nodiscard]] bool sendReqSubsystem(SshChannelPort& t, const SshChannelInfo& channel, ByteView name, SshReadParams& rp,
                                    SocketParams& sp, LogBase& log, bool& disconnected);
[[nodiscard]] bool sendReqSignal(SshChannelPort& t, uint32_t serverChannelNum, ByteView signalName, SocketParams& sp,
                                 LogBase& log);
[[nodiscard]] bool sendReqWindowChange(SshChannelPort& t, uint32_t serverChannelNum, const PtyRequest& size,
                                       SocketParams& sp, LogBase& log);

// Data flow.
/// Sends everything, waiting for window as needed. `chunkSize` bounds each message.
[[nodiscard]] bool channelSendData2(SshChannelPort& t, uint32_t channelNum, ByteView data, uint32_t chunkSize,
                                    SshReadParams& rp, SocketParams& sp, LogBase& log);
/// One message with all the bytes, whatever the window: the caller keeps within it.
[[nodiscard]] bool sendChannelData(SshChannelPort& t, uint32_t channelNum, ByteView data, SshReadParams& rp,
                                   SocketParams& sp, LogBase& log);
[[nodiscard]] bool channelSendEof(SshChannelPort& t, uint32_t channelNum, SocketParams& sp, LogBase& log);
[[nodiscard]] bool channelSendClose(SshChannelPort& t, uint32_t channelNum, SocketParams& sp, LogBase& log);
/// Sends CLOSE and waits for the server's.
[[nodiscard]] bool closeChannel(SshChannelPort& t, uint32_t channelNum, bool& disconnected, SshReadParams& rp,
                                SocketParams& sp, LogBase& log);
/// Lowers the client window, and refills it when little is left.
[[nodiscard]] bool consumeRecvWindow(SshChannelPort& t, SshChannel& channel, uint32_t count, SocketParams& sp,
                                     LogBase& log);
/// Sends WINDOW_ADJUST when the client window has fallen to its refill level.
[[nodiscard]] bool refillRecvWindow(SshChannelPort& t, SshChannel& channel, SocketParams& sp, LogBase& log);

/// Files one received message numbered 91 to 100 into its channel. False when no channel takes it.
[[nodiscard]] bool processChannelMsg(SshChannelPort& t, unsigned msgType, uint32_t recipient, DataBuffer& payload,
                                     SshReadParams& rp, SocketParams& sp, LogBase& log);

/// One read of a channel: it returns once data, an end or a request has come for it.
[[nodiscard]] bool readChannelDataEx(SshChannelPort& t, uint32_t channelNum, bool dataOnly, SshReadParams& rp,
                                     SocketParams& sp, LogBase& log);
[[nodiscard]] inline bool readChannelData(SshChannelPort& t, uint32_t channelNum, SshReadParams& rp, SocketParams& sp,
                                          LogBase& log) {
    return readChannelDataEx(t, channelNum, false, rp, sp, log);
}
/// 1 when a message came (`channelNum` is its channel or kAnyChannel), 0 when none came in time, -1 on failure.
int waitForChannelData(SshChannelPort& t, SshReadParams& rp, uint32_t& channelNum, SocketParams& sp, LogBase& log);
[[nodiscard]] bool readChannelToClose(SshChannelPort& t, uint32_t channelNum, SshReadParams& rp, SocketParams& sp,
                                      LogBase& log, bool& disconnected);

const char* channelMsgName(unsigned msgType);

/// The channel layer of one transport, which the transport holds and its read loop feeds.
class SshChannels final : public SshChannelLayer, public SshChannelPort {
public:
    explicit SshChannels(SshTransport& transport) : transport_(transport) {}

    /// The transport's layer, attached on first use.
    static std::shared_ptr<SshChannels> of(SshTransport& transport);

    bool processChannelMsg(unsigned type, uint32_t channel, ByteView payload, SshReadParams& read, SocketParams& params,
                           LogBase& log) override;

    ChannelPool& channelPool() override { return pool_; }
    std::recursive_mutex& transportLock() override;
    bool readMessage(SshReadParams& readParams, SocketParams& params, LogBase& log) override;
    bool readExpectedMessage(SshReadParams& readParams, bool skipWindowAdjust, SocketParams& params,
                             LogBase& log) override;
    bool sendSshPacket(std::string_view name, std::string_view sessionText, const DataBuffer& payload,
                       SocketParams& params, LogBase& log) override;
    bool sendIgnore(SocketParams& params, LogBase& log) override;
    bool checkSendIgnore(SocketParams& params, LogBase& log) override;
    bool isIncomingDataAvailable(SocketParams& params, LogBase& log) override;
    void disconnectSocket(SocketParams& params, LogBase& log) override;
    HostAndPort getSockName() override;
    bool sessionLogging() const override;
    void appendSessionLog(std::string_view line) override;
    uint32_t& sendsSinceRead() override { return sendsSinceRead_; }
    bool serverVersionContains(std::string_view text) override;

private:
    SshTransport& transport_;
    ChannelPool pool_;
    uint32_t sendsSinceRead_ = 0;
    DataBuffer payload_;
};

/// An owner's view of the channels of its transport, which also keeps the channels of connections that ended, so that
/// what they received stays readable.
class ChannelPool2 {
public:
    ChannelPool2() = default;
    ChannelPool2(const ChannelPool2&) = delete;
    ~ChannelPool2();

    /// The caller detaches the previous transport first.
    void setTransport(Ref<SshTransport> transport);
    /// The channels become disconnected channels.
    void detachTransport();
    void clear();
    /// Null without a transport.
    std::shared_ptr<SshChannels> layer() const;

    uint32_t numOpenChannels() const;
    ChannelCheckout checkoutOpenChannelAt(size_t index);
    ChannelCheckout checkoutChannel(uint32_t number);
    /// Also a channel of an ended connection.
    ChannelCheckout checkoutAnyChannel(uint32_t number);
    bool isChannelOpen(uint32_t number) const;
    bool getChannelInfo(uint32_t number, SshChannelInfo& out) const;
    bool removeChannel(uint32_t number);
    bool channelExists(uint32_t number) const;
    bool findClosedChannelInSet(std::span<const int> numbers, uint32_t& found) const;
    void moveClosedChannels();

private:
    mutable std::mutex mutex_;
    Ref<SshTransport> transport_;
    std::shared_ptr<SshChannels> layer_;
    ChannelList disconnected_;
};

}  // namespace vantrel
