// What one wait for SSH traffic asks for and what it found, and the seam through which the read loop hands channel
// messages to the channel layer.
#pragma once

#include <cstdint>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class SshChannel;
class SshChannelMessageHandler;
struct SocketParams;

/// The channel number that stands for any channel.
inline constexpr uint32_t kAnySshChannel = 0xFFFFFFFF;

/// Built on the caller's stack for one wait. Every pointer is borrowed.
struct SshReadParams {
    /// Options.
    uint64_t startTickMs = 0;  ///< when the total limit began; 0 until the first read needs it
    bool stderrToStdout = true;
    uint32_t idleTimeoutMs = 0;  ///< the longest wait for the next packet; 0 polls once for 5 ms
    uint32_t totalTimeoutMs = 60000;
    uint32_t channelNum = kAnySshChannel;  ///< the channel awaited
    DataBuffer* dataDestination = nullptr;
    DataBuffer* extendedDataDestination = nullptr;
    SshChannel* channelBeingOpened = nullptr;
    bool handlerMode = false;
    SshChannelMessageHandler* handler = nullptr;

    /// Results.
    bool receivedEof = false;
    bool receivedClose = false;
    bool channelGone = false;
    bool receivedDisconnect = false;
    bool sendMetDisconnect = false;  ///< a send's wait for the server's window read its DISCONNECT
    bool receivedExitStatus = false;
    uint32_t exitStatus = 0;
    bool receivedExitSignal = false;
    unsigned messageType = 0;
    DataBuffer returnPayload;  ///< the last message handed back to the caller
    uint32_t messageChannel = kAnySshChannel;
    uint32_t messagesReceived = 0;

    /// What the read loop clears when it starts.
    void clearForRead() {
        receivedEof = receivedClose = receivedDisconnect = false;
        messageType = 0;
        messageChannel = kAnySshChannel;
        returnPayload.clear();
    }
};

/// The channels of one transport. The read loop calls it, with the transport lock held, for every message numbered
/// 81, 82 and 90 to 100; GLOBAL_REQUEST (80) the transport refuses itself.
class SshChannelLayer {
public:
    virtual ~SshChannelLayer() = default;

    /// Files the message. False fails the read loop, which then returns false.
    [[nodiscard]] virtual bool processChannelMsg(unsigned type, uint32_t channel, ByteView payload, SshReadParams& read,
                                                 SocketParams& params, LogBase& log) = 0;
};

}  // namespace vantrel
