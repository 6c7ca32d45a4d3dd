#pragma once

#include <cstdint>
#include <string>

#include "core/data_buffer_view.h"
#include "fs/io/io_params.h"

namespace vantrel {

class _vnOutput;

/// The time limit that means "do not wait", since 0 means six hours.
inline constexpr uint32_t kNoWaitMs = 0xABCD0123;

/// What a search for a delimiter holds at most before it gives up: far more than a delimited message of a text
/// protocol, and a bound on what a peer that never sends the delimiter can make us keep.
inline constexpr size_t kMostSearchedBytes = 16 * 1024 * 1024;

struct ReceiveLimits {
    size_t maxPerReceive = 65536;
    uint32_t timeoutMs = 0;  ///< for each receive
    size_t maxSearched = kMostSearchedBytes;
};

/// Reading up to a delimiter, or an exact count, from something that delivers bytes in arbitrary portions. What
/// arrives beyond the request waits in a read-ahead buffer for the next one.
class ReadUntilMatchSrc {
public:
    enum class Received { bytes, end, failure };
    enum class Matched { yes, sourceEnded, failure };

    virtual ~ReadUntilMatchSrc() = default;

    /// Appends the read-ahead bytes if there are any, else what one receive brings.
    [[nodiscard]] bool rumReceiveBytesOrBuffered(DataBuffer& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log);

    /// Appends exactly `count` bytes. After a failure `out` has those that did arrive.
    [[nodiscard]] bool rumReceiveN(size_t count, DataBuffer& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log);
    [[nodiscard]] bool rumReceiveNToOutput(uint64_t count, _vnOutput& out, ReceiveLimits limits, _vnIoParams& io,
                                           LogBase& log);

    /// Appends until the source stops delivering, for whatever reason; `io` tells which.
    void rumReceiveToEnd(DataBuffer& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log);
    /// Fails only for a failed write, an abort or a timeout: a peer that closes is the normal end.
    [[nodiscard]] bool rumReceiveToEndToOutput(_vnOutput& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log);

    /// Replaces `out` with everything up to and including `match` or, where that is not among the bytes at hand,
    /// `otherMatch` (which may be empty). Otherwise `out` has all that was received; after a failure, but not at the
    /// end of the source, those bytes also stay in the read-ahead buffer.
    [[nodiscard]] Matched rumReceiveUntilMatchDb(ByteView match, ByteView otherMatch, DataBuffer& out,
                                                 ReceiveLimits limits, _vnIoParams& io, LogBase& log);
    [[nodiscard]] Matched rumReceiveUntilMatchSb(std::string_view match, std::string& out, ReceiveLimits limits,
                                                 _vnIoParams& io, LogBase& log);

    /// Puts bytes that were taken and not used back in front of those read ahead, so that they are read first.
    void rumPutBack(ByteView bytes);

protected:
    virtual DataBufferView& getReadAheadBuffer() = 0;
    /// Appends what one receive brings; the last bytes may come together with the end. Here a timeout of 0 means
    /// "do not wait".
    virtual Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, _vnIoParams& io,
                                     LogBase& log) = 0;
    virtual bool rumIsConnected(LogBase&) { return true; }

private:
    Received receive(DataBuffer& out, ReceiveLimits limits, _vnIoParams& io, LogBase& log);
    bool canReceiveMore(_vnIoParams& io, LogBase& log);
    void keepSurplus(DataBuffer& out, size_t wantedSize);
};

}  // namespace vantrel
