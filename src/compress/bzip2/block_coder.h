// The back end of the bzip2 encoder: from a filled block to its bits.
#pragma once

#include "core/data_buffer.h"

namespace vantrel::bzip2 {

/// Appends bits to a buffer, the most significant first.
class MsbBitWriter {
public:
    /// At most 32 bits at a time.
    void put(uint64_t value, unsigned count) {
        bits_ = bits_ << count | value;
        count_ += count;
        if (count_ >= 32) {
            count_ -= 32;
            bytes.appendUint32_be(static_cast<uint32_t>(bits_ >> count_));
        }
    }
    void putMagic(uint64_t magic) {
        put(magic >> 32, 16);
        put(magic & UINT32_MAX, 32);
    }
    /// Pads with zero bits to a whole byte and moves all that is held to `bytes`.
    void finish() {
        put(0, (8 - count_ % 8) % 8);
        for (; count_ > 0; count_ -= 8) bytes.appendChar(static_cast<uint8_t>(bits_ >> (count_ - 8)));
    }

    DataBuffer bytes;

private:
    uint64_t bits_ = 0;
    unsigned count_ = 0;
};

/// Writes one block, whose bytes are scrambled in the process.
void compressBlock(MutableByteView block, uint32_t blockCrc, MsbBitWriter& out);

}  // namespace vantrel::bzip2
