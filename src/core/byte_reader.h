// The reader for all bytes that come from outside.
#pragma once

#include "core/bytes.h"

namespace vantrel {

/// Reads fields from a span and cannot leave it. A short read gives zero or an empty view and makes the reader fail
/// and stay failed, so one test of ok() or finished() covers a whole message.
class ByteReader {
public:
    ByteReader(ByteView bytes = {}) : rest_(bytes) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return rest_.empty(); }
    /// Everything was read, and nothing more than that.
    bool finished() const { return ok_ && atEnd(); }
    size_t remaining() const { return rest_.size(); }
    /// The unread bytes, which stay unread.
    ByteView peek() const { return rest_; }

    void fail() {
        ok_ = false;
        rest_ = {};
    }

    ByteView bytes(uint64_t count) {
        if (count > rest_.size()) {
            fail();
            return {};
        }
        const ByteView taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return taken;
    }
    ByteView rest() { return bytes(remaining()); }
    void skip(uint64_t count) { bytes(count); }

    // Integers in network byte order.
    uint8_t u8() { return static_cast<uint8_t>(bigEndian(1)); }
    uint16_t u16() { return static_cast<uint16_t>(bigEndian(2)); }
    uint32_t u24() { return static_cast<uint32_t>(bigEndian(3)); }
    uint32_t u32() { return static_cast<uint32_t>(bigEndian(4)); }
    uint64_t u64() { return bigEndian(8); }

    uint16_t u16le() { return static_cast<uint16_t>(littleEndian(2)); }
    uint32_t u32le() { return static_cast<uint32_t>(littleEndian(4)); }
    uint64_t u64le() { return littleEndian(8); }

    // Bytes that follow their own count, which is in network byte order.
    ByteView prefixed8() { return bytes(u8()); }
    ByteView prefixed16() { return bytes(u16()); }
    ByteView prefixed24() { return bytes(u24()); }
    ByteView prefixed32() { return bytes(u32()); }

private:
    uint64_t bigEndian(size_t width) {
        uint64_t value = 0;
        for (const uint8_t byte : bytes(width)) value = value << 8 | byte;
        return value;
    }

    uint64_t littleEndian(size_t width) {
        const ByteView field = bytes(width);
        uint64_t value = 0;
        for (size_t i = 0; i < field.size(); ++i) value |= uint64_t{field[i]} << (8 * i);
        return value;
    }

    ByteView rest_;
    bool ok_ = true;
};

}  // namespace vantrel
