// One forwarded connection of a tunnel: the local client's socket, its SSH channel and the two queues between them.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "core/data_buffer.h"
#include "core/ref_counted.h"

namespace vantrel {

class LogBase;
class Socket2;

/// A queue of chunks. Its writers stop reading (or stop granting window) while it is full, so that a slow side holds
/// back the fast one; what is already under way is still taken.
class ChunkQueue {
public:
    static constexpr size_t kLimit = 1024 * 1024;

    /// False only when memory runs out.
    bool push(ByteView bytes);
    /// Moves up to `maxBytes` from the front into `out`.
    size_t take(DataBuffer& out, size_t maxBytes);
    /// Puts bytes that could not be delivered back at the front.
    void giveBack(ByteView bytes);
    bool empty() const { return size_.load() == 0; }
    bool full() const { return size_.load() >= kLimit; }
    size_t size() const { return size_.load(); }
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<DataBuffer> chunks_;
    std::atomic<size_t> size_ = 0;
};

/// The channel holds one reference, the tunnel's client list another and the client's thread a third. Its flags are
/// written by one thread and read by another.
class TunnelClientEnd {
public:
    TunnelClientEnd();
    ~TunnelClientEnd();

    /// Runs on the client's own thread until the client or the channel ends.
    void runClientThread();
    bool toClientFull() const { return toClient.full(); }
    bool hasPendingToServer() const { return !toServer.empty(); }
    void getStateXml(std::string& out) const;

    ChunkQueue toServer;
    ChunkQueue toClient;
    Ref<Socket2> socket;
    std::string destination;
    uint32_t destinationPort = 0;
    std::atomic<uint32_t> channelNum = 0xFFFFFFFF;

    std::atomic<uint64_t> receivedBytes = 0;
    std::atomic<uint64_t> sentBytes = 0;
    const uint64_t createdTick;
    std::atomic<uint64_t> lastReceiveTick = 0;
    std::atomic<uint64_t> lastSendTick = 0;

    std::atomic<bool> threadRunning = false;
    std::atomic<bool> stopRequested = false;
    std::atomic<bool> sentClose = false;
    std::atomic<bool> receivedClose = false;
    std::atomic<bool> receivedEof = false;
    /// Whether the client thread has given its half-close to the SSH side.
    std::atomic<bool> clientClosed = false;
    /// The server sent more than the channel's window allowed, so the channel was closed under the client.
    std::atomic<bool> windowOverrun = false;
};

}  // namespace vantrel
