// A read-ahead buffer: bytes are appended at the back and consumed from the front, possibly by different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class DataBufferView {
public:
    void append(ByteView bytes);
    void clear();

    size_t getViewSize() const { return getViewData().size(); }
    /// The unconsumed bytes. The view lasts until the next change, so it is for when no other thread makes one.
    ByteView getViewData() const;

    /// Consumes `count` bytes, or all when there are fewer.
    void addToViewIdx(size_t count);
    /// Fills all of `out`; false, with nothing consumed, when there are too few bytes.
    [[nodiscard]] bool takeBytes(MutableByteView out);
    /// Moves up to `maxBytes` to the end of `out`, and returns their number.
    size_t takeInto(DataBuffer& out, size_t maxBytes = SIZE_MAX);
    /// Moves the bytes up to and including the first `delimiter` to the end of `out` and returns their number, if the
    /// delimiter is among the first `within` bytes; else 0, with nothing consumed.
    size_t takeThrough(uint8_t delimiter, size_t within, std::string& out);

    void replaceChar(uint8_t from, uint8_t to);

private:
    ByteView unconsumed() const { return buffer_.view().subspan(consumed_); }
    void consume(size_t count);

    mutable std::mutex mutex_;
    DataBuffer buffer_;
    size_t consumed_ = 0;
};

}  // namespace vantrel
