// An SSH channel as a byte stream, so that a connection, and TLS or another SSH connection over it, can ride on it;
// and as a channel, on which a protocol such as SFTP frames its own messages.
#pragma once

#include <memory>
#include <string_view>

#include "core/ref_counted.h"
#include "net/socket/byte_stream.h"
#include "net/ssh/ssh_channel_layer.h"

namespace vantrel {

class Socket2;

/// What a read of channel data met instead of data.
struct SshChannelEnds {
    bool disconnect = false;   ///< the server sent DISCONNECT
    bool eof = false;          ///< the server's EOF, now or before
    bool close = false;        ///< the server's CLOSE, now or before
    bool channelGone = false;  ///< the pool no longer holds the channel
    bool exitStatus = false;
};

/// A "direct-tcpip" or other open channel. The transport serialises its users, so several streams may share it.
class SshChannelStream final : public ByteStream {
public:
    /// Whether the end of the stream's life closes the channel, or leaves it to the one who opened it.
    enum class Lifetime { closesChannel, leavesChannel };

    SshChannelStream(Ref<SshTransport> transport, uint32_t channelNum, Lifetime lifetime = Lifetime::closesChannel);
    ~SshChannelStream() override;

    bool sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) override;
    bool receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params,
                      LogBase& log) override;
    bool hasBufferedInput() const override;
    bool isConnected(LogBase& log) override;
    /// Closes the channel, and leaves the connection to its other users.
    void close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) override;
    VantrelSocket& carrier() override;

    const Ref<SshTransport>& transport() const { return transport_; }
    uint32_t channelNum() const { return channelNum_; }

    // The channel as such, for a protocol that frames its own messages on it.

    /// The pool holds the channel as usable, and the server has not closed it.
    bool usable() const;
    /// The window that the server announced when the channel opened; 0 without the channel.
    uint32_t serverInitialWindow() const;
    /// The largest packet that the server takes on the channel; 0 without the channel, or when it set no limit.
    uint32_t peerMaxPacket() const;

    /// Sends one message. `direct` sends it as one CHANNEL_DATA when it fits the server's window and packet size;
    /// otherwise, and always when not direct, it goes in chunks that wait for window: `chunkSize` raised to 1024 when
    /// smaller and capped at the server's packet size, less room for the headers. The waits are those of the timeout
    /// setting `timeoutMs` (`setReadWaits`); `disconnected` tells whether they met the server's DISCONNECT.
    [[nodiscard]] bool sendMessage(ByteView message, bool direct, uint32_t chunkSize, uint32_t timeoutMs,
                                   bool& disconnected, SocketParams& params, LogBase& log);

    /// Appends the data of what comes next on the channel to `out`; what the server writes to its error stream stays
    /// in the channel. Each message is awaited as the timeout setting `timeoutMs` says (`sshIdleWait`), and none once
    /// the server has sent EOF or CLOSE. Gives the read loop's result, and `ends` what the channel has met.
    [[nodiscard]] bool receiveData(DataBuffer& out, uint32_t timeoutMs, SshChannelEnds& ends, SocketParams& params,
                                   LogBase& log);
    /// Hands over what the server has written to its error stream and not yet been taken, and forgets it; empty once
    /// the channel has left the pool's open channels.
    DataBuffer takeErrorText();

private:
    Ref<SshTransport> transport_;
    std::shared_ptr<SshChannels> channels_;
    uint32_t channelNum_;
    Lifetime lifetime_;
    bool closed_ = false;
};

/// Opens a "direct-tcpip" channel to the target, or gives null; `disconnected` tells of a server that went away.
std::shared_ptr<SshChannelStream> openSshChannelStream(SshTransport& transport, std::string_view host, int port,
                                                       uint32_t maxPacket, SshReadParams& rp, SocketParams& sp,
                                                       LogBase& log, bool& disconnected);
/// The session channel that a subsystem runs on.
struct SubsystemChannelRequest {
    std::string_view subsystem;  ///< the name as it goes on the wire
    ChannelOwner owner = ChannelOwner::unset;
    uint32_t initialWindow = 0;
    uint32_t maxPacket = 0;
};

/// How far the start of a subsystem came.
struct SubsystemStart {
    enum class Step { openFailed, channelGone, requestFailed, started };
    Step reached = Step::openFailed;
    ChannelOpenResult open;     ///< the server's answer to the CHANNEL_OPEN, with its reason for a refusal
    bool disconnected = false;  ///< the server went away during the open or the request
};

/// Opens a session channel and starts the subsystem on it, with the read waits and the stream flags of `rp`. Gives
/// the channel's stream, which leaves the channel to its opener, once the channel is open: so also when the server
/// refuses the subsystem. Null when the channel could not be opened, or when it left the pool right after it opened.
std::shared_ptr<SshChannelStream> openSubsystemStream(SshTransport& transport, const SubsystemChannelRequest& request,
                                                      SshReadParams& rp, SocketParams& sp, LogBase& log,
                                                      SubsystemStart& start);
/// Opens a "direct-tcpip" channel to the target and gives a connection that runs over it, or null.
Ref<Socket2> openSshChannelConnection(SshTransport& transport, std::string_view host, int port, uint32_t maxPacket,
                                      SshReadParams& rp, SocketParams& sp, LogBase& log);

}  // namespace vantrel
