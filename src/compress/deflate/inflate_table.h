// Lookup tables that decode one deflate symbol, with its extra bits, in one step (two for the rare long codes).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "compress/bit_io.h"
#include "compress/deflate/deflate_format.h"

namespace vantrel::deflate {

/// A table entry, packed into one word so that the decoder keeps it in one register.
class HuffEntry {
public:
    enum Kind : uint32_t { kRange = 0, kLiteral = 0x8000, kSubtable = 0x4000, kBlockEnd = 0x2000, kInvalid = 0x1000 };

    HuffEntry() = default;
    constexpr HuffEntry(Kind kind, uint32_t base, unsigned extraBits) : word_(base << 16 | kind | extraBits) {}

    constexpr HuffEntry withCodeLength(unsigned length) const {
        HuffEntry entry = *this;
        entry.word_ += length << 8 | length;
        return entry;
    }

    bool is(uint32_t kinds) const { return (word_ & kinds) != 0; }
    uint32_t base() const { return word_ >> 16; }
    /// The bits of the code and its extra bits together.
    unsigned totalBits() const { return word_ & 0xFF; }
    /// The base plus the extra bits, for input that starts with this entry's code.
    uint32_t value(uint64_t input) const {
        return base() + static_cast<uint32_t>(lowBits(input, totalBits()) >> (word_ >> 8 & 0xF));
    }

private:
    uint32_t word_;
};

/// Fills `table` for a canonical code whose symbols have the given meanings. False if the code is oversubscribed.
bool buildHuffTable(std::span<const uint8_t> lengths, std::span<const HuffEntry> meanings, unsigned rootBits,
                    std::span<HuffEntry> table);

template <unsigned RootBits, size_t Symbols, unsigned MaxLength>
class HuffTable {
public:
    [[nodiscard]] bool build(std::span<const uint8_t> lengths, std::span<const HuffEntry> meanings) {
        return buildHuffTable(lengths, meanings, RootBits, entries_);
    }

    HuffEntry root(uint64_t input) const { return entries_[lowBits(input, RootBits)]; }
    HuffEntry follow(HuffEntry entry, uint64_t input) const {
        return entry.is(HuffEntry::kSubtable) ? entries_[entry.value(input)] : entry;
    }
    HuffEntry lookup(uint64_t input) const { return follow(root(input), input); }

private:
    /// Canonical codes grow in length, so at most one subtable per length is larger than its number of symbols.
    static constexpr size_t kSubtableRoom = Symbols + ((MaxLength - RootBits + 1) << (MaxLength - RootBits));
    std::array<HuffEntry, (size_t{1} << RootBits) + kSubtableRoom> entries_;
};

/// The two codes of a block.
struct BlockTables {
    [[nodiscard]] bool build(std::span<const uint8_t> literalLengths, std::span<const uint8_t> distanceLengths,
                             DeflateFormat format);
    static const BlockTables& fixed(DeflateFormat format);

    HuffTable<11, kLiteralSymbols, kMaxCodeLength> literals;
    HuffTable<8, kDistanceSymbols, kMaxCodeLength> distances;
};

/// The base of an entry is the precode symbol.
struct PrecodeTable {
    [[nodiscard]] bool build(std::span<const uint8_t> lengths);

    HuffTable<kMaxPrecodeLength, kPrecodeSymbols, kMaxPrecodeLength> symbols;
};

}  // namespace vantrel::deflate
