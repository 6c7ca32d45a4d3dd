// An SSH channel as a byte stream, so that a connection, and TLS or another SSH connection over it, can ride on it.
#pragma once

#include <memory>
#include <string_view>

#include "core/ref_counted.h"
#include "net/socket/byte_stream.h"

namespace vantrel {

class Socket2;
class SshTransport;
struct SshReadParams;

/// A "direct-tcpip" or other open channel. The transport serialises its users, so several streams may share it.
class SshChannelStream final : public ByteStream {
public:
    SshChannelStream(Ref<SshTransport> transport, uint32_t channelNum);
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

private:
    Ref<SshTransport> transport_;
    uint32_t channelNum_;
    bool closed_ = false;
};

/// Opens a "direct-tcpip" channel to the target, or gives null; `disconnected` tells of a server that went away.
std::shared_ptr<SshChannelStream> openSshChannelStream(SshTransport& transport, std::string_view host, int port,
                                                       uint32_t maxPacket, SshReadParams& rp, SocketParams& sp,
                                                       LogBase& log, bool& disconnected);
/// Opens a "direct-tcpip" channel to the target and gives a connection that runs over it, or null.
Ref<Socket2> openSshChannelConnection(SshTransport& transport, std::string_view host, int port, uint32_t maxPacket,
                                      SshReadParams& rp, SocketParams& sp, LogBase& log);

}  // namespace vantrel
