#include "net/connection/socket2.h"

#include <algorithm>

#include "core/log_base.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint32_t kDestructorWaitMs = 60;
constexpr uint32_t kQuickCloseWaitMs = 100;
constexpr uint32_t kLeastWholeSendWaitMs = 3000;
constexpr size_t kPieceSize = 65536;
constexpr size_t kTextReceiveSize = 2048;

}  // namespace

Socket2::Socket2() = default;

Socket2::~Socket2() {
    LogNull log;
    ProgressMonitor progress;
    sockClose({.maxWaitMs = kDestructorWaitMs, .sendCloseNotify = false}, progress, log);
}

std::shared_ptr<ByteStream> Socket2::stream() const {
    const std::lock_guard lock(streamMutex_);
    return stream_;
}

bool Socket2::isTls() const {
    const std::lock_guard lock(streamMutex_);
    return stream_ != socket_ && stream_ != tunnelStream_;
}

void Socket2::setStream(std::shared_ptr<ByteStream> stream) {
    const std::lock_guard lock(streamMutex_);
    stream_.swap(stream);
}

void Socket2::logConnectionType(LogBase& log) const {
    log.LogData("ConnectionType", isTls() ? "SSL/TLS" : "Unencrypted TCP/IP");
}

void Socket2::sockClose(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) {
    stream()->close(options, progress, log);
}

void Socket2::sockCloseQuick(bool sendCloseNotify, uint32_t maxWaitMs, ProgressMonitor& progress) {
    LogNull log;
    const uint32_t waitMs = std::min(waitLimitMs(maxWaitMs), kQuickCloseWaitMs);
    sockClose({.maxWaitMs = std::max(waitMs, 1U), .sendCloseNotify = sendCloseNotify}, progress, log);
}

void Socket2::forceCloseSocket(LogBase& log) {
    ProgressMonitor progress;
    sockClose({.maxWaitMs = kQuickCloseWaitMs, .sendCloseNotify = false}, progress, log);
}

bool Socket2::serveReceiver(SocketParams& params, LogBase& log) {
    // What arrives while another thread is receiving is that thread's.
    const std::unique_lock lock(receiveMutex_, std::try_to_lock);
    if (!lock) return true;
    DataBuffer arrived;
    if (!receiveBytes(arrived, kPieceSize, kNoWaitMs, params, log) && params.hasNonTimeoutError()) {
        return log.fail("Failed to receive TCP data while sending.");
    }
    return arrived.empty() || params.receiver->receivedWhileSending(arrived, params, log) ||
           log.fail("Aborting the TLS send..");
}

bool Socket2::sendWhileReceiving(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    size_t sent = 0;
    bool success = true;
    while (success && sent < bytes.size()) {
        success = serveReceiver(params, log);
        if (!success) break;
        const ByteView piece = bytes.subspan(sent, std::min(bytes.size() - sent, kPieceSize));
        success = stream()->sendBytes(piece, timeoutMs, params, log);
        sent += params.bytesSent;
    }
    params.bytesSent = sent;
    return success;
}

bool Socket2::sendBytes2(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(sendMutex_);
    const bool sent = params.receiver ? sendWhileReceiving(bytes, timeoutMs, params, log)
                                      : stream()->sendBytes(bytes, timeoutMs, params, log);
    if (sent && params.abortCheck(log)) return log.fail("Socket SendBytes2 aborted by application.");
    return sent;
}

bool Socket2::sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    if (bytes.empty()) return true;
    if (sendBytes2(bytes, timeoutMs == 0 ? 0 : std::max(timeoutMs, kLeastWholeSendWaitMs), params, log)) return true;
    if (params.bytesSent != bytes.size()) {
        log.LogError("Did not send all of the bytes.");
        log.LogDataLong("numBytesToSend", bytes.size());
        log.LogDataLong("numActuallySent", params.bytesSent);
    }
    return false;
}

bool Socket2::sendBytesPartialLogged(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    if (sendBytes2(bytes, timeoutMs, params, log)) return true;
    if (params.bytesSent > 0 && params.hasOnlyTimeout()) {
        log.LogError("Timeout after partial send.");
        log.LogDataLong("numBytesSent", params.bytesSent);
        log.LogDataLong("numBytesUnsent", bytes.size() - params.bytesSent);
    }
    return false;
}

bool Socket2::receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(receiveMutex_);
    const size_t sizeBefore = out.size();
    const bool received = stream()->receiveBytes(out, maxBytes, timeoutMs, params, log);
    bytesReceived += out.size() - sizeBefore;
    return received;
}

bool Socket2::receiveAtLeast(DataBuffer& out, size_t minSize, size_t maxPerReceive, uint32_t timeoutMs,
                             SocketParams& params, LogBase& log) {
    while (out.size() < minSize) {
        if (!receiveBytes(out, std::max<size_t>(maxPerReceive, 1), timeoutMs, params, log)) return false;
    }
    return true;
}

ReadUntilMatchSrc::Received Socket2::rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs,
                                                     _vnIoParams& io, LogBase& log) {
    auto& params = dynamic_cast<SocketParams&>(io);
    const size_t sizeBefore = out.size();
    const uint64_t start = tickCountMs();
    for (;;) {
        if (!receiveBytes(out, maxBytes, timeoutMs == 0 ? kNoWaitMs : timeoutMs, params, log)) return Received::failure;
        if (params.sshChannelEof) return Received::end;
        if (out.size() > sizeBefore) return Received::bytes;
        // Messages without data must not keep the call alive for ever.
        if (timeoutMs != 0 && tickCountMs() - start > timeoutMs) {
            log.LogError("Timed out......");
            params.timedOut = true;
            return Received::failure;
        }
    }
}

bool Socket2::rumIsConnected(LogBase& log) {
    // No need to peek at a socket that seems connected: the receive that follows finds out.
    return socket_->wasConnected() || isSock2Connected(log);
}

bool Socket2::receiveUntilMatchSb(std::string_view match, std::string& out, uint32_t timeoutMs, SocketParams& params,
                                  LogBase& log) {
    const std::lock_guard lock(receiveMutex_);
    params.initFlags();
    return rumReceiveUntilMatchSb(match, out, {kTextReceiveSize, timeoutMs}, params, log) == Matched::yes;
}

bool Socket2::receiveUntilMatch2(ByteView match, ByteView otherMatch, DataBuffer& out, uint32_t timeoutMs,
                                 SocketParams& params, LogBase& log) {
    if (match.empty()) return false;
    const std::lock_guard lock(receiveMutex_);
    params.initFlags();
    return rumReceiveUntilMatchDb(match, otherMatch, out, {kPieceSize, timeoutMs}, params, log) == Matched::yes;
}

bool Socket2::waitReadable(uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    const auto top = stream();
    return top->hasBufferedInput() || top->carrier().waitReadableSocket(timeoutMs, params, log);
}

bool Socket2::pollDataAvailable(SocketParams& params, LogBase& log) {
    params.initFlags();
    const auto top = stream();
    return top->hasBufferedInput() || top->carrier().pollDataAvailable(params, log);
}

}  // namespace vantrel
