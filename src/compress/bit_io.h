// Bit streams that fill each byte from its least significant bit, as deflate, LZW and the old ZIP methods do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

namespace vantrel {

constexpr uint64_t lowBits(uint64_t value, unsigned count) {
    return value & ((uint64_t{1} << count) - 1);
}

/// The lowest `count` (at most 16) bits of `code` in the opposite order.
constexpr uint32_t reverseBits(uint32_t code, unsigned count) {
    code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
    code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
    code = (code & 0x0F0F) << 4 | (code >> 4 & 0x0F0F);
    code = (code & 0x00FF) << 8 | (code >> 8 & 0x00FF);
    return code >> (16 - count);
}

/// Reads input that may arrive in pieces: bits left over from one piece come before those of the next.
class LsbBitReader {
public:
    void setInput(ByteView input) {
        next_ = input.data();
        end_ = next_ + input.size();
    }

    size_t bitsHeld() const { return count_; }
    size_t bytesLeft() const { return static_cast<size_t>(end_ - next_); }
    const uint8_t* nextByte() const { return next_; }
    const uint8_t* end() const { return end_; }

    /// Whether `count` (at most 56) bits can be taken. If not, the whole piece has been taken into the reader.
    bool has(unsigned count) {
        while (count_ < count && next_ != end_) {
            bits_ |= uint64_t{*next_++} << count_;
            count_ += 8;
        }
        return count_ >= count;
    }

    /// Takes back the state of a loop that kept it in registers, and that may have left a copy of unread input above
    /// the `count` bits held.
    void resumeAfterFastRefills(uint64_t bits, unsigned count, const uint8_t* next) {
        bits_ = lowBits(bits, count);
        count_ = count;
        next_ = next;
    }

    uint64_t peek() const { return bits_; }
    void drop(unsigned count) {
        bits_ >>= count;
        count_ -= count;
    }
    uint32_t take(unsigned count) {
        const auto value = static_cast<uint32_t>(lowBits(bits_, count));
        drop(count);
        return value;
    }
    void alignToByte() { drop(count_ % 8); }

    /// Takes whole bytes from the piece; no bits may be held.
    ByteView takeBytes(size_t count) {
        next_ += count;
        return {next_ - count, count};
    }

private:
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
};

/// Writes into memory that the caller has sized, with 8 bytes to spare.
class LsbBitWriter {
public:
    /// Bits of an unfinished byte are kept and come first at the new place.
    void setOutput(uint8_t* output) { next_ = output; }
    uint8_t* position() const { return next_; }

    /// Queues bits; at most 56 may be queued between two calls of `flush`.
    void queue(uint64_t value, unsigned count) {
        bits_ |= value << count_;
        count_ += count;
    }
    void flush() {
        storeLe64(next_, bits_);
        next_ += count_ >> 3;
        bits_ >>= count_ & ~7U;
        count_ &= 7;
    }
    void put(uint64_t value, unsigned count) {
        queue(value, count);
        flush();
    }
    void alignToByte() { put(0, (8 - count_) & 7); }

private:
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    uint8_t* next_ = nullptr;
};

}  // namespace vantrel
