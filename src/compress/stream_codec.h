// The shape that all compressors and decompressors share, and the loops that drive one over a whole input.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class _vnDataSource;
class _vnOutput;

/// Codes one stream. After a failure, what was written stays written and the codec is of no further use.
class StreamCodec {
public:
    StreamCodec() = default;
    StreamCodec(const StreamCodec&) = delete;
    virtual ~StreamCodec() = default;

    /// Takes the next piece of input, which may be cut anywhere.
    [[nodiscard]] virtual bool write(ByteView input, _vnOutput& output, LogBase& log) = 0;
    /// Marks the end of the input and writes what was held back. A decoder fails if its data was cut short.
    [[nodiscard]] virtual bool finish(_vnOutput& output, LogBase& log) = 0;
    /// True once a decoder has met the end of its data and wants no more input.
    virtual bool finished() const { return false; }
    /// Adds the codec's own line to that of a source that failed.
    virtual void logReadFailure(bool /*firstRead*/, LogBase&) const {}
};

/// Feeds the source to the codec and finishes it. A decoder may leave the source anywhere behind its data.
[[nodiscard]] bool runCodec(StreamCodec& codec, _vnDataSource& source, _vnOutput& output, LogBase& log);
/// The same for bytes in memory; appends to `out`.
[[nodiscard]] bool runCodec(StreamCodec& codec, ByteView input, DataBuffer& out, LogBase& log);

/// Writes the buffer to the output and empties it.
[[nodiscard]] bool drainInto(_vnOutput& output, DataBuffer& pending, LogBase& log);

/// Removes up to `count` bytes from the front of `input` and returns them.
inline ByteView takeFront(ByteView& input, size_t count) {
    const ByteView front = input.first(count < input.size() ? count : input.size());
    input = input.subspan(front.size());
    return front;
}

}  // namespace vantrel
