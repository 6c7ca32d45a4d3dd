#include "fs/io/read_until_match.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/output.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr uint32_t kLongestWaitMs = 6 * 60 * 60 * 1000;
constexpr size_t kLargestGrownReceive = 65536;
constexpr size_t kMostLoggedBytes = 2000;

/// The offset just past the first delimiter that is there at all, looking from `start` on.
std::optional<size_t> endOfMatch(ByteView bytes, size_t start, ByteView match, ByteView otherMatch) {
    for (const ByteView delimiter : {match, otherMatch}) {
        if (delimiter.empty()) continue;
        const size_t found = asText(bytes).find(asText(delimiter), start);
        if (found != std::string_view::npos) return found + delimiter.size();
    }
    return std::nullopt;
}

void logReceived(ByteView bytes, LogBase& log) {
    if (!log.verbose() || bytes.empty()) return;
    log.LogDataLong("nReceived", bytes.size());
    LogDataQP(log, "receivedData", bytes.first(std::min(bytes.size(), kMostLoggedBytes)));
}

}  // namespace

using Received = ReadUntilMatchSrc::Received;
using Matched = ReadUntilMatchSrc::Matched;

Received ReadUntilMatchSrc::receive(DataBuffer& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log) {
    const uint32_t timeoutMs = limits.timeoutMs == 0 ? kLongestWaitMs : limits.timeoutMs;
    return rumReceiveBytes(out, limits.maxPerReceive, timeoutMs == kNoWaitMs ? 0 : timeoutMs, io, log);
}

void ReadUntilMatchSrc::keepSurplus(DataBuffer& out, size_t wantedSize) {
    if (out.size() > wantedSize) getReadAheadBuffer().append(out.view().subspan(wantedSize));
    out.truncate(wantedSize);
}

bool ReadUntilMatchSrc::rumReceiveBytesOrBuffered(DataBuffer& out, ReceiveLimits limits, _vnIoParams& io,
                                                  LogBase& log) {
    return getReadAheadBuffer().takeInto(out) > 0 || receive(out, limits, io, log) != Received::failure;
}

bool ReadUntilMatchSrc::rumReceiveN(size_t count, DataBuffer& out, ReceiveLimits limits, _vnIoParams& io,
                                    LogBase& log) {
    const size_t wantedSize = out.size() + std::min(count, SIZE_MAX - out.size());
    io.progress.consumeProgressNoAbort(static_cast<int64_t>(getReadAheadBuffer().takeInto(out, count)), log);
    while (out.size() < wantedSize) {
        const size_t sizeBefore = out.size();
        const Received received = receive(out, limits, io, log);
        if (received == Received::failure) return false;
        if (out.size() == sizeBefore) return log.fail("NumRead = 0");
        if (received == Received::end && out.size() < wantedSize) return false;
    }
    keepSurplus(out, wantedSize);
    return true;
}

bool ReadUntilMatchSrc::rumReceiveNToOutput(uint64_t count, _vnOutput& out, ReceiveLimits limits, _vnIoParams& io,
                                            LogBase& log) {
    DataBuffer portion;
    io.progress.consumeProgressNoAbort(static_cast<int64_t>(getReadAheadBuffer().takeInto(portion, count)), log);
    for (Received received = Received::bytes;;) {
        if (!out.writeBytes(portion, log)) return false;
        count -= portion.size();
        if (count == 0 || received == Received::end) return count == 0;
        portion.clear();
        received = receive(portion, limits, io, log);
        if (received == Received::failure) return false;
        if (portion.empty()) return log.fail("num bytes received = 0");
        keepSurplus(portion, count);
    }
}

void ReadUntilMatchSrc::rumReceiveToEnd(DataBuffer& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log) {
    getReadAheadBuffer().takeInto(out);
    size_t sizeBefore = 0;
    do {
        sizeBefore = out.size();
    } while (receive(out, limits, io, log) == Received::bytes && out.size() > sizeBefore);
}

bool ReadUntilMatchSrc::rumReceiveToEndToOutput(_vnOutput& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log) {
    DataBuffer portion;
    getReadAheadBuffer().takeInto(portion);
    if (!out.writeBytes(portion, log)) return false;
    for (;;) {
        portion.clear();
        const Received received = receive(portion, limits, io, log);
        if (!out.writeBytes(portion, log)) return false;
        if (received == Received::failure) return !io.checkAbort(log) && !io.timedOut;
        if (received == Received::end || portion.empty()) return true;
    }
}

void ReadUntilMatchSrc::rumPutBack(ByteView bytes) {
    if (bytes.empty()) return;
    DataBufferView& readAhead = getReadAheadBuffer();
    DataBuffer later;
    readAhead.takeInto(later);
    readAhead.clear();
    readAhead.append(bytes);
    readAhead.append(later);
}

bool ReadUntilMatchSrc::canReceiveMore(_vnIoParams& io, LogBase& log) {
    if (!rumIsConnected(log)) {
        if (log.verbose()) log.LogInfo("No longer connected.");
        io.connectionClosed = true;
        return false;
    }
    if (io.sshChannelEof && log.verbose()) log.LogInfo("The EOF has been received on this connection.");
    return !io.sshChannelEof;
}

Matched ReadUntilMatchSrc::rumReceiveUntilMatchDb(ByteView match, ByteView otherMatch, DataBuffer& out,
                                                  ReceiveLimits limits, _vnIoParams& io, LogBase& log) {
    DataBufferView& readAhead = getReadAheadBuffer();
    out.clear();
    const std::optional<size_t> bufferedEnd = endOfMatch(readAhead.getViewData(), 0, match, otherMatch);
    readAhead.takeInto(out, bufferedEnd.value_or(SIZE_MAX));
    if (bufferedEnd) return Matched::yes;

    LogContextExitor context(log, "rumReceiveUntilMatchDb");
    const size_t longest = std::max(match.size(), otherMatch.size());
    while (canReceiveMore(io, log)) {
        // The search goes back far enough to find a delimiter that two receives split.
        const size_t start = out.size() - std::min(out.size(), longest);
        const Received received = receive(out, limits, io, log);
        if (io.hasAnyError()) {
            logReceived(out, log);
            break;
        }
        if (const std::optional<size_t> end = endOfMatch(out, start, match, otherMatch)) {
            keepSurplus(out, *end);
            return Matched::yes;
        }
        if (received == Received::end) return Matched::sourceEnded;
        if (received == Received::failure) {
            log.LogError("Failed to receive more bytes.");
            break;
        }
        if (out.size() >= limits.maxSearched) {
            log.LogError("Received the most bytes that a search for the delimiter may hold, without finding it.");
            log.LogDataLong("maxBytes", limits.maxSearched);
            break;
        }
        limits.maxPerReceive = std::max(limits.maxPerReceive, std::min(out.size() / 10, kLargestGrownReceive));
    }
    readAhead.append(out);
    return Matched::failure;
}

Matched ReadUntilMatchSrc::rumReceiveUntilMatchSb(std::string_view match, std::string& out, ReceiveLimits limits,
                                                  _vnIoParams& io, LogBase& log) {
    DataBuffer received;
    const Matched matched = rumReceiveUntilMatchDb(asBytes(match), {}, received, limits, io, log);
    out = received.text();
    return matched;
}

}  // namespace vantrel
