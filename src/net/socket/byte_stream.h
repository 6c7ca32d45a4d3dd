// A two-way stream of bytes to a peer: a TCP socket, or a layer such as TLS or an SSH channel that runs over another
// ByteStream.
#pragma once

#include <cstdint>

#include "core/data_buffer.h"
#include "fs/io/read_until_match.h"
#include "net/socket/socket_params.h"

namespace vantrel {

class VantrelSocket;

/// The milliseconds that a time limit stands for.
constexpr uint32_t waitLimitMs(uint32_t timeoutMs) {
    constexpr uint32_t kSixHours = 6 * 60 * 60 * 1000;
    if (timeoutMs == kNoWaitMs) return 0;
    return timeoutMs == 0 ? kSixHours : timeoutMs;
}

struct CloseOptions {
    /// How long to wait for the peer to close its side.
    uint32_t maxWaitMs = 0;
    /// TLS says goodbye first.
    bool sendCloseNotify = true;
    /// Neither says goodbye nor waits.
    bool abortive = false;
};

/// A time limit is the longest the peer may keep an operation idle, in milliseconds: kNoWaitMs does not wait and 0
/// waits for hours. Operations clear the flags of `params` and leave the reason for a failure there, and every wait
/// ends on an abort request. One thread may send while another receives.
class ByteStream {
public:
    ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    virtual ~ByteStream() = default;

    /// Sends everything. Either way `params.bytesSent` tells how much was taken.
    [[nodiscard]] virtual bool sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) = 0;

    /// Appends what one delivery brings. TCP gives 1 to `maxBytes` bytes. A layer may give a whole message however
    /// long, or succeed with nothing when a message held no data. The end of the stream is a failure with
    /// `connectionClosed`. A timeout loses nothing: the next call goes on where this one stopped.
    [[nodiscard]] virtual bool receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params,
                                            LogBase& log) = 0;

    /// Whether a layer holds received bytes, so that a receive may succeed although the socket is not readable.
    virtual bool hasBufferedInput() const { return false; }

    /// Never waits. False once the peer has closed and nothing is left to receive.
    virtual bool isConnected(LogBase& log) = 0;

    /// Ends this stream and then the one it runs over.
    virtual void close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) = 0;

    /// The socket at the bottom of the stack: its options, addresses, throttles and rates are the connection's.
    virtual VantrelSocket& carrier() = 0;
};

}  // namespace vantrel
