// What the bzip2 encoder and decoder share: the format's constants, its CRC and its move-to-front list.
#pragma once

#include <array>
#include <bit>
#include <cstring>

#include "core/bytes.h"

namespace vantrel::bzip2 {

constexpr uint32_t kStreamMagic = 0x425A68;  // "BZh", followed by the block size as a digit
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr unsigned kMagicBits = 48;
constexpr size_t kBlockSizeUnit = 100000;

/// Before sorting, four equal bytes are followed by the count of further ones.
constexpr unsigned kRunThreshold = 4;

/// After sorting, runs of the front byte are counted in the two digits RUNA and RUNB; symbol n + 1 is list position n,
/// and the last symbol ends the block.
constexpr unsigned kRunB = 1;
constexpr size_t kMaxSymbols = 258;
constexpr size_t kGroupSize = 50;
constexpr size_t kMinTables = 2;
constexpr size_t kMaxTables = 6;
constexpr unsigned kMaxCodeLength = 20;

/// CRC-32 with the most significant bit first. Start from 0.
uint32_t updateBlockCrc(uint32_t crc, ByteView data);

constexpr uint32_t combineCrc(uint32_t streamCrc, uint32_t blockCrc) {
    return std::rotl(streamCrc, 1) ^ blockCrc;
}

class MoveToFrontList {
public:
    /// Holds `values`, at most 256.
    explicit MoveToFrontList(ByteView values = {}) { copyBytes(entries_.data(), values); }

    uint8_t front() const { return entries_[0]; }

    /// Where a value of the list stands; looks at eight entries at a time.
    unsigned find(uint8_t value) const {
        constexpr uint64_t kOnes = 0x0101010101010101;
        for (unsigned start = 0;; start += 8) {
            const uint64_t difference = loadLe64(&entries_[start]) ^ (value * kOnes);
            if (const uint64_t zeroBytes = (difference - kOnes) & ~difference & (kOnes << 7)) {
                return start + static_cast<unsigned>(std::countr_zero(zeroBytes)) / 8;
            }
        }
    }

    /// Moves the entry at `position` to the front, eight entries at a time, and returns it.
    uint8_t promote(unsigned position) {
        const uint8_t value = entries_[position];
        uint64_t carry = value;
        uint8_t* word = entries_.data();
        for (; position >= 8; position -= 8, word += 8) {
            const uint64_t old = loadLe64(word);
            storeLe64(word, old << 8 | carry);
            carry = old >> 56;
        }
        const uint64_t old = loadLe64(word);
        const uint64_t kept = ~uint64_t{0xFF} << (8 * position);
        storeLe64(word, (old & kept) | ((old << 8 | carry) & ~kept));
        return value;
    }

private:
    alignas(8) std::array<uint8_t, 256> entries_{};
};

/// The list from which the table of each group is chosen, as it starts.
inline MoveToFrontList makeSelectorList() {
    constexpr uint8_t kTables[kMaxTables] = {0, 1, 2, 3, 4, 5};
    return MoveToFrontList(kTables);
}

}  // namespace vantrel::bzip2
