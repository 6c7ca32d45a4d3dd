// Sending, receiving and waiting. Each transfer is tried first, and polled for only when that brings nothing.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "core/log_base.h"
#include "core/reset_to_false.h"
#include "core/string_edit.h"
#include "net/socket/socket_errors.h"
#include "net/socket/socket_handle.h"
#include "net/socket/vantrel_socket.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint64_t kLongestReadWaitMs = 56 * 60 * 60 * 1000;
constexpr size_t kLargestReceive = 1024 * 1024;
constexpr size_t kLargestHandshakeText = 64 * 1024;

// A throttled transfer moves in small pieces, to keep it even.
constexpr size_t kSmallestThrottledSend = 1024;
constexpr size_t kLargestThrottledSend = 16800;
constexpr size_t kThrottledReceive = 4096;
// A send that may wait in the kernel takes no more than this, so that the abort check comes round promptly.
constexpr size_t kLargestKernelWaitSend = 8 * 1024 * 1024;

bool waitForInput(const SocketHandle& handle, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const uint64_t limitMs = timeoutMs == 0 ? kLongestReadWaitMs : waitLimitMs(timeoutMs);
    const WaitResult result = waitForSocket(handle, POLLIN, limitMs, params.progress, log);
    params.timedOut = result == WaitResult::timedOut;
    params.aborted = result == WaitResult::aborted;
    if (params.aborted) log.LogError("socket operation aborted by application");
    return result == WaitResult::ready;
}

/// `waitedMs` is the part of the limit that has already gone by.
bool waitForRoom(const SocketHandle& handle, uint32_t timeoutMs, SocketParams& params, LogBase& log,
                 uint64_t waitedMs = 0) {
    const uint64_t limitMs = waitLimitMs(timeoutMs);
    const WaitResult result =
        waitForSocket(handle, POLLOUT, limitMs - std::min(waitedMs, limitMs), params.progress, log);
    params.timedOut = result == WaitResult::timedOut;
    params.aborted = result == WaitResult::aborted;
    if (result == WaitResult::failed) {
        params.socketErrorKind = logSocketError(errno, log);
        log.LogError("Socket select for writeable returned an error;");
    }
    if (params.aborted) log.LogError("socket write aborted by application..");
    if (params.timedOut && timeoutMs != kNoWaitMs) {
        log.LogDataLong("socketNum", handle.descriptor());
        log.LogDataLong("timeoutMs", timeoutMs);
        log.LogError("socket is not ready for writing;");
    }
    return result == WaitResult::ready;
}

void logFailedSendWait(uint32_t timeoutMs, const SocketParams& params, LogBase& log) {
    if (params.timedOut) {
        log.LogDataLong("idleTimeoutMs_wf", timeoutMs);
        log.LogError("Socket send idle timeout");
    } else {
        log.LogError(params.aborted ? "Socket send aborted by application" : "Socket send failed.");
    }
}

size_t throttledSendSize(size_t wanted) {
    return wanted == 0 ? kLargestThrottledSend : std::clamp(wanted, kSmallestThrottledSend, kLargestThrottledSend);
}

bool endsWithEmptyLine(std::string_view text, char) {
    if (!text.ends_with('\n')) return false;
    const std::string_view before = trimmedRight(text.substr(0, text.size() - 1), "\r");
    return before.empty() || before.ends_with('\n');
}

bool endsWithCrlf(std::string_view text, char) {
    return text == "\n" || text.ends_with("\r\n") || text.ends_with("\n\n");
}

bool endsWithByte(std::string_view text, char last) {
    return text.ends_with(last);
}

}  // namespace

bool VantrelSocket::waitReadableSocket(uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    if (const Handle current = handle()) return waitForInput(*current, timeoutMs, params, log);
    params.fatalError = true;
    return log.fail("Invalid socket.");
}

bool VantrelSocket::waitWriteable(uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    if (const Handle current = handle()) return waitForRoom(*current, timeoutMs, params, log);
    params.fatalError = true;
    return log.fail("invalid socket, not ready for writing.");
}

bool VantrelSocket::pollDataAvailable(SocketParams& params, LogBase& log) {
    params.initFlags();
    if (params.abortCheck(log)) return log.fail("Wait for data on socket aborted by app");
    if (const Handle current = handle()) return waitForInput(*current, kNoWaitMs, params, log);
    params.fatalError = true;
    return log.fail("Cannot wait for socket data: not connected (invalid socket)");
}

std::optional<size_t> VantrelSocket::sendSome(const Handle& handle, ByteView bytes, uint32_t timeoutMs,
                                              bool waitsInKernel, SocketParams& params, LogBase& log) {
    // As with receiving, the first try may itself wait for a slice: the kernel then copies as room appears.
    const uint64_t startMs = waitsInKernel ? tickCountMs() : 0;
    for (int flags = waitsInKernel ? 0 : MSG_DONTWAIT;; flags = MSG_DONTWAIT) {
        const ssize_t count = send(handle->descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL | flags);
        if (count >= 0) return static_cast<size_t>(count);
        if (const int error = errno; error != EAGAIN && error != EINTR) {
            log.LogError("Error sending on socket (1)");
            params.socketErrorKind = logSocketError(error, log);
            log.LogDataLong("send_size", bytes.size());
            takeHandle(handle);
            return std::nullopt;
        }
        if (timeoutMs == kNoWaitMs) {
            params.sendWouldBlock = true;
            return std::nullopt;
        }
        // A first try that took nothing has spent its wait without room.
        const uint64_t waitedMs = flags == 0 ? tickCountMs() - startMs : 0;
        if (!waitForRoom(*handle, timeoutMs, params, log, waitedMs)) {
            logFailedSendWait(timeoutMs, params, log);
            return std::nullopt;
        }
    }
}

bool VantrelSocket::sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    params.bytesSent = 0;
    const Handle current = handle();
    if (!current) return log.fail("No socket exists for sending.");
    if (sending_.exchange(true)) return log.fail("Another thread is already sending on this socket.");
    const ResetToFalse guard(sending_);

    // Waiting in the kernel stretches the idle limit by up to a slice, which only a long limit can spare. A try that
    // came back short ended on such a wait, so the next one does not wait there again.
    const bool isPatient = waitLimitMs(timeoutMs) >= 20 * kWaitSliceMs;
    bool waitsInKernel = isPatient;
    while (params.bytesSent < bytes.size()) {
        if (params.abortCheck(log)) return log.fail("Socket SendBytes2 aborted by application. (1a)");
        ByteView piece = bytes.subspan(params.bytesSent);
        const bool throttled = uploadThrottle.limit() != 0;
        if (throttled) {
            piece = piece.first(std::min(piece.size(), throttledSendSize(params.sendChunkSize)));
            params.aborted = uploadThrottle.throttle(piece.size(), params.progress, log);
            if (params.aborted) return log.fail("Aborted by application while upload throttling (1b)");
        }
        if (waitsInKernel) piece = piece.first(std::min(piece.size(), kLargestKernelWaitSend));
        const std::optional<size_t> count = sendSome(current, piece, timeoutMs, waitsInKernel, params, log);
        if (throttled) uploadThrottle.adjust(-static_cast<int64_t>(piece.size() - count.value_or(0)));
        if (!count) return false;
        waitsInKernel = isPatient && (!waitsInKernel || *count == piece.size());
        params.bytesSent += *count;
        if (rateMetering) sendMeter.updatePerformance(*count, params.progress, log);
        params.aborted = reportsProgress && params.progress.consumeProgress(static_cast<int64_t>(*count), log);
        if (params.aborted) return log.fail("Socket send aborted by application");
    }
    return true;
}

std::optional<size_t> VantrelSocket::receiveFrom(const Handle& handle, MutableByteView buffer, uint32_t timeoutMs,
                                                 SocketParams& params, LogBase& log) {
    // The first try may itself wait for a slice, unless that would noticeably stretch the limit.
    const bool isPatient = waitLimitMs(timeoutMs) >= 20 * kWaitSliceMs;
    for (int flags = isPatient ? 0 : MSG_DONTWAIT;; flags = MSG_DONTWAIT) {
        const ssize_t count = recv(handle->descriptor(), buffer.data(), buffer.size(), flags);
        if (count > 0) return static_cast<size_t>(count);
        if (count == 0) {
            if (log.verbose()) {
                log.LogDataLong("maxToReceive", buffer.size());
                log.LogError("Connection closed by peer.");
            }
            passiveClose(handle, log);
            params.connectionClosed = true;
            return std::nullopt;
        }
        if (const int error = errno; error != EAGAIN && error != EINTR) {
            params.socketErrorKind = logSocketError(error, log);
            params.fatalError = true;
            connected_ = false;
            log.LogDataLong("maxToReceive", buffer.size());
            return log.fail("Failed to receive data on the TCP socket");
        }
        params.timedOut = timeoutMs == kNoWaitMs;
        if (params.timedOut || !waitForInput(*handle, timeoutMs, params, log)) {
            if (params.timedOut) return std::nullopt;
            return log.fail(params.aborted ? "Socket recv aborted by application" : "Socket recv failed.");
        }
    }
}

std::optional<size_t> VantrelSocket::receiveSome(MutableByteView buffer, uint32_t timeoutMs, SocketParams& params,
                                                 LogBase& log) {
    params.initFlags();
    const Handle current = handle();
    if (!current) {
        params.fatalError = true;
        return log.fail("This socket is not connected");
    }
    if (receiving_.exchange(true)) return log.fail("Another thread is already receiving on this socket.");
    const ResetToFalse guard(receiving_);
    if (buffer.empty()) return 0;
    // A peer that never pauses would otherwise keep a reading loop from ever seeing the request.
    if (params.abortCheck(log)) return log.fail("Socket recv aborted by application");

    const size_t limit = downloadThrottle.limit();
    if (limit != 0) {
        buffer = buffer.first(std::min(buffer.size(), std::max(kThrottledReceive, limit / 10)));
        params.aborted = downloadThrottle.throttle(kThrottledReceive, params.progress, log);
        if (params.aborted) return log.fail("Aborted by application while download throttling (2)");
    }
    const std::optional<size_t> count = receiveFrom(current, buffer, timeoutMs, params, log);
    if (limit != 0) downloadThrottle.adjust(static_cast<int64_t>(count.value_or(0)) - int64_t{kThrottledReceive});
    if (count && rateMetering) receiveMeter.updatePerformance(*count, params.progress, log);
    if (count && reportsProgress) params.progress.consumeProgressNoAbort(static_cast<int64_t>(*count), log);
    return count;
}

bool VantrelSocket::receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params,
                                 LogBase& log) {
    const size_t sizeBefore = out.size();
    // Room the caller has already reserved costs nothing; beyond it, one receive allocates no more than a bound.
    const size_t room = std::max(out.capacity() - sizeBefore, kLargestReceive);
    const std::optional<size_t> count = receiveSome(out.extend(std::min(maxBytes, room)), timeoutMs, params, log);
    out.truncate(sizeBefore + count.value_or(0));
    return count.has_value();
}

bool VantrelSocket::receiveExact(MutableByteView buffer, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    while (!buffer.empty()) {
        const std::optional<size_t> count = receiveSome(buffer, timeoutMs, params, log);
        if (!count) return false;
        buffer = buffer.subspan(*count);
    }
    return true;
}

std::optional<size_t> VantrelSocket::waitAndPeek(MutableByteView buffer, uint32_t timeoutMs, SocketParams& params,
                                                 LogBase& log) {
    const Handle current = handle();
    for (;;) {
        if (!current) break;
        const ssize_t count = recv(current->descriptor(), buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
        if (count > 0) return static_cast<size_t>(count);
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) break;
        if (!waitForInput(*current, timeoutMs, params, log)) {
            return log.fail(params.aborted ? "Socket recv aborted by application" : "Socket recv failed.");
        }
    }
    // A closed or broken connection: a real receive fails and says so in the usual words.
    uint8_t byte = 0;
    static_cast<void>(receiveSome({&byte, 1}, timeoutMs, params, log));
    return std::nullopt;
}

bool VantrelSocket::readUntil(std::string& out, bool (*isComplete)(std::string_view, char), char last,
                              uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    // What follows the message belongs to whoever reads next, so each block is looked at before it is taken, and only
    // the bytes up to the end of the message leave the socket.
    const size_t start = out.size();
    uint8_t block[2048];
    while (out.size() - start < kLargestHandshakeText) {
        const size_t room = std::min(sizeof block, kLargestHandshakeText - (out.size() - start));
        const std::optional<size_t> seen = waitAndPeek({block, room}, timeoutMs, params, log);
        if (!seen) return false;
        size_t wanted = *seen;
        bool complete = false;
        const size_t before = out.size();
        for (size_t i = 0; i < *seen && !complete; ++i) {
            out += static_cast<char>(block[i]);
            complete = block[i] == static_cast<uint8_t>(last) && isComplete(std::string_view(out).substr(start), last);
            if (complete) wanted = i + 1;
        }
        out.resize(before + wanted);
        if (!receiveExact({block, wanted}, timeoutMs, params, log)) return false;
        if (complete) return true;
    }
    return log.fail("The peer sent 64 KB without ending its message.");
}

bool VantrelSocket::readUntilEmptyLine(std::string& out, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    return readUntil(out, endsWithEmptyLine, '\n', timeoutMs, params, log);
}

bool VantrelSocket::readCrlfLine(std::string& out, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    return readUntil(out, endsWithCrlf, '\n', timeoutMs, params, log);
}

bool VantrelSocket::readUntilByte(std::string& out, char last, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    return readUntil(out, endsWithByte, last, timeoutMs, params, log);
}

}  // namespace vantrel
