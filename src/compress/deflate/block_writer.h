// Collects the literals and matches of a deflate block and writes it in whichever of the three forms is shortest.
#pragma once

#include <array>
#include <bit>
#include <memory>
#include <span>

#include "compress/bit_io.h"
#include "compress/deflate/deflate_format.h"
#include "core/data_buffer.h"

namespace vantrel::deflate {

/// The index into kLengthRanges of each match length.
constexpr auto kLengthSlots = [] {
    std::array<uint8_t, kMaxMatch + 1> slots{};
    for (size_t slot = 0; slot < kLengthRanges.size(); ++slot) {
        for (size_t length = kLengthRanges[slot].base; length <= kMaxMatch; ++length) {
            slots[length] = static_cast<uint8_t>(slot);
        }
    }
    return slots;
}();

/// The index into kDistanceRanges: the position of the top bit of `distance - 1`, and the bit below it.
constexpr unsigned distanceSlot(uint32_t distance) {
    const uint32_t offset = distance - 1;
    const unsigned extraBits = static_cast<unsigned>(std::bit_width(offset | 2)) - 2;
    return 2 * extraBits + (offset >> extraBits);
}

class BlockWriter {
public:
    /// The most literals that may be added after `full` last said no, beside one match.
    static constexpr size_t kSpareSymbols = kMaxMatch;

    BlockWriter();

    void addLiteral(uint8_t byte) {
        ++literalCounts_[byte];
        symbols_[symbolCount_++] = {byte, 0};
    }
    void addMatch(uint32_t length, uint32_t distance) {
        ++literalCounts_[kFirstLengthSymbol + kLengthSlots[length]];
        ++distanceCounts_[distanceSlot(distance)];
        symbols_[symbolCount_++] = {static_cast<uint16_t>(length), static_cast<uint16_t>(distance)};
    }
    bool full() const { return symbolCount_ >= kBlockSymbols; }

    /// Writes the symbols collected. `plain` is the text they stand for, or empty if it is no longer at hand.
    void writeBlock(ByteView plain, bool isFinal, DataBuffer& out);
    /// Writes at most 65535 bytes as they are. An empty stored block is the flush marker.
    void writeStoredBlock(ByteView plain, bool isFinal, DataBuffer& out);

private:
    static constexpr size_t kBlockSymbols = 16384;

    struct Symbol {
        uint16_t literalOrLength;
        uint16_t distance;  // 0 for a literal
    };
    struct CodeLengths {
        std::array<uint8_t, kLiteralSymbols> literals;
        std::array<uint8_t, kDistanceSymbols> distances;
    };

    size_t bitsOfSymbols(const CodeLengths& lengths) const;
    void writeSymbols(const CodeLengths& lengths);
    void startBlock();
    void beginOutput(size_t bitCount, DataBuffer& out);
    void endOutput(DataBuffer& out);

    std::unique_ptr<Symbol[]> symbols_;
    size_t symbolCount_ = 0;
    std::array<uint32_t, kLiteralSymbols> literalCounts_{};
    std::array<uint32_t, kDistanceSymbols> distanceCounts_{};
    LsbBitWriter bits_;
};

}  // namespace vantrel::deflate
