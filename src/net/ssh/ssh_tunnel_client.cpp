#include "net/ssh/ssh_tunnel_client.h"

#include <algorithm>
#include <cstdio>

#include "core/log_base.h"
#include "net/connection/socket2.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

/// What one receive from the client may bring.
constexpr size_t kReceiveBlock = 128 * 1024;
constexpr uint32_t kSendWaitMs = 10;
constexpr uint32_t kIdleWaitMs = 5;
/// A client that moved data this recently is waited for briefly, so that a stream does not stall on the idle wait.
constexpr uint64_t kBusySpellMs = 100;

}  // namespace

bool ChunkQueue::push(ByteView bytes) {
    if (bytes.empty()) return true;
    const std::scoped_lock lock(mutex_);
    chunks_.emplace_back(bytes);
    size_ += bytes.size();
    return true;
}

size_t ChunkQueue::take(DataBuffer& out, size_t maxBytes) {
    // Whole chunks leave under the lock and are joined after it, so that the writer never waits for a copy.
    std::deque<DataBuffer> whole;
    DataBuffer part;
    size_t taken = 0;
    {
        const std::scoped_lock lock(mutex_);
        while (!chunks_.empty() && taken < maxBytes) {
            DataBuffer& head = chunks_.front();
            if (head.size() <= maxBytes - taken) {
                taken += head.size();
                whole.push_back(std::move(head));
                chunks_.pop_front();
                continue;
            }
            const size_t n = maxBytes - taken;
            part.append(head.view().first(n));
            head.removeHead(n);
            taken += n;
        }
        size_ -= taken;
    }
    // A first chunk into an empty buffer moves rather than copies; the others are copied into room made once.
    const size_t total = out.size() + taken;
    const size_t first = out.empty() && !whole.empty() ? 1 : 0;
    if (first == 1) out = std::move(whole.front());
    out.reserve(total);
    for (size_t i = first; i < whole.size(); ++i) out.append(whole[i].view());
    out.append(part.view());
    return taken;
}

void ChunkQueue::giveBack(ByteView bytes) {
    if (bytes.empty()) return;
    const std::scoped_lock lock(mutex_);
    chunks_.emplace_front(bytes);
    size_ += bytes.size();
}

void ChunkQueue::clear() {
    const std::scoped_lock lock(mutex_);
    chunks_.clear();
    size_ = 0;
}

TunnelClientEnd::TunnelClientEnd() : createdTick(tickCountMs()) {}

TunnelClientEnd::~TunnelClientEnd() = default;

void TunnelClientEnd::runClientThread() {
    threadRunning = true;
    LogNull log;
    ProgressMonitor progress;
    SocketParams params(progress);
    DataBuffer outgoing;
    DataBuffer incoming;
    const auto end = [&] {
        stopRequested = true;
        if (socket && socket->isSock2Connected(log)) socket->sockCloseQuick(false, 10, progress);
        threadRunning = false;
    };
    while (!stopRequested && socket) {
        bool activity = false;
        // To the client, as much as the socket takes without waiting long. What it did not take goes first next
        // time, topped up to one block and no more: the queue's fill is what holds the server back.
        while (!stopRequested &&
               (toClient.take(outgoing, kReceiveBlock - std::min(outgoing.size(), kReceiveBlock)) > 0 ||
                !outgoing.empty())) {
            activity = true;
            params.initFlags();
            const bool sent = socket->sendBytes2(outgoing.view(), kSendWaitMs, params, log);
            const size_t count = sent ? outgoing.size() : params.bytesSent;
            if (count > 0) {
                lastSendTick = tickCountMs();
                sentBytes += count;
            }
            if (sent) {
                outgoing.clear();
                continue;
            }
            if (params.hasNonTimeoutError()) return end();
            outgoing.removeHead(count);
            break;
        }
        if (stopRequested) break;
        if (!socket->isSock2Connected(log)) return end();

        // From the client, only while its queue has room: a full queue holds the client back.
        if (!toServer.full() && socket->pollDataAvailable(params, log)) {
            activity = true;
            incoming.clear();
            params.initFlags();
            if (socket->receiveBytes(incoming, kReceiveBlock, kIdleWaitMs, params, log) && !incoming.empty()) {
                receivedBytes += incoming.size();
                lastReceiveTick = tickCountMs();
                (void)toServer.push(incoming.view());
            } else if (params.hasNonTimeoutError()) {
                clientClosed = true;
                return end();
            }
        }
        if ((receivedClose || receivedEof) && toClient.empty() && outgoing.empty()) return end();
        if (!activity) {
            params.initFlags();
            const uint64_t lastMove = std::max(lastSendTick.load(), lastReceiveTick.load());
            const bool busy = !toClient.empty() || tickCountMs() - lastMove < kBusySpellMs;
            (void)socket->waitReadable(busy ? 1 : kIdleWaitMs, params, log);
        }
    }
    end();
}

void TunnelClientEnd::getStateXml(std::string& out) const {
    const uint64_t now = tickCountMs();
    const auto ago = [now](uint64_t tick) {
        return tick == 0 ? std::string("never") : std::to_string((now - tick) / 1000);
    };
    char piece[400];
    std::snprintf(piece, sizeof piece,
                  "<client destIp=\"%s\" destPort=\"%u\" sshChannelNum=\"%d\" sentClose=\"%d\" receivedClose=\"%d\" "
                  "receivedEof=\"%d\" threadRunning=\"%d\" hasPendingToServer=\"%d\" hasPendingToClient=\"%d\"",
                  destination.c_str(), destinationPort, static_cast<int>(channelNum.load()), sentClose.load(),
                  receivedClose.load(), receivedEof.load(), threadRunning.load(), !toServer.empty(), !toClient.empty());
    out += piece;
    out += " numSecondsOld=\"" + std::to_string((now - createdTick) / 1000) + "\" rcvNumSecAgo=\"" +
           ago(lastReceiveTick) + "\" sndNumSecAgo=\"" + ago(lastSendTick) + "\" rcvByteCount=\"" +
           std::to_string(receivedBytes.load()) + "\" sndByteCount=\"" + std::to_string(sentBytes.load()) + "\" />";
}

}  // namespace vantrel
