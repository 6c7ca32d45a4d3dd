/*
 * Builds the lookup tables that turn incoming deflate bits into symbols with their meanings. The
 * meanings are computed at compile time for each format, and buildHuffTable joins them to code
 * lengths: listCodes turns the lengths into sorted, bit-reversed codes, which are then spread over
 * a root table and, if they are longer than its index, over subtables behind it. A slot that no
 * code reaches holds an invalid entry, so a gap in a code shows when it is decoded, not when the
 * table is built.
 */
#include "compress/deflate/inflate_table.h"

#include <algorithm>

namespace vantrel::deflate {
namespace {

constexpr HuffEntry kNoMeaning{HuffEntry::kInvalid, 0, 0};

struct Meanings {
    std::array<HuffEntry, kLiteralSymbols> literals;
    std::array<HuffEntry, kDistanceSymbols> distances;
};

// Everything starts as invalid because a block can give a code to a symbol that has no meaning,
// such as the distance symbols from kStandardDistanceSymbols up in standard deflate.
constexpr Meanings makeMeanings(bool deflate64) {
    Meanings meanings{};
    meanings.literals.fill(kNoMeaning);
    meanings.distances.fill(kNoMeaning);
    for (uint32_t byte = 0; byte < kEndOfBlock; ++byte) {
        meanings.literals[byte] = {HuffEntry::kLiteral, byte, 0};
    }
    meanings.literals[kEndOfBlock] = {HuffEntry::kBlockEnd, 0, 0};
    for (size_t i = 0; i < kLengthRanges.size(); ++i) {
        meanings.literals[kFirstLengthSymbol + i] = {HuffEntry::kRange, kLengthRanges[i].base,
                                                     kLengthRanges[i].extraBits};
    }
    // In Deflate64 the last length symbol carries 16 extra bits, for lengths up to kMinMatch +
    // 65535. With a 15-bit code that makes 31 bits in all, which still fits the low byte of an
    // entry.
    if (deflate64) {
        meanings.literals[kFirstLengthSymbol + kLengthRanges.size() - 1] = {HuffEntry::kRange, kMinMatch, 16};
    }
    for (size_t i = 0; i < (deflate64 ? kDistanceSymbols : kStandardDistanceSymbols); ++i) {
        meanings.distances[i] = {HuffEntry::kRange, kDistanceRanges[i].base, kDistanceRanges[i].extraBits};
    }
    return meanings;
}

constexpr Meanings kStandardMeanings = makeMeanings(false);
constexpr Meanings kDeflate64Meanings = makeMeanings(true);

constexpr auto kPrecodeMeanings = [] {
    std::array<HuffEntry, kPrecodeSymbols> meanings{};
    for (uint32_t symbol = 0; symbol < kPrecodeSymbols; ++symbol) {
        meanings[symbol] = {HuffEntry::kLiteral, symbol, 0};
    }
    return meanings;
}();

struct Code {
    uint16_t symbol;
    uint16_t bits;  // in the order in which they arrive
    unsigned length;
};

// Lists the codes in canonical order. False if there are more than their lengths have room for.
bool listCodes(std::span<const uint8_t> lengths, std::span<Code>& codes) {
    std::array<unsigned, kMaxCodeLength + 1> counts{};
    for (const uint8_t length : lengths) {
        ++counts[length];
    }
    // Both arrays have one element more than there are lengths, since the loop writes to length +
    // 1. Starting at 1 leaves out counts[0], the symbols without a code.
    std::array<unsigned, kMaxCodeLength + 2> nextIndex{};
    std::array<unsigned, kMaxCodeLength + 2> nextCode{};
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        nextIndex[length + 1] = nextIndex[length] + counts[length];
        nextCode[length + 1] = (nextCode[length] + counts[length]) << 1;
    }
    // Two codes of length 1 fill the code space and end at exactly 2 << 15 = 65536; a third gives
    // 98304 and is refused. Incomplete codes stay below the bound and pass.
    if (nextCode.back() > 2U << kMaxCodeLength) return false;
    codes = codes.first(nextIndex.back());
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (const unsigned length = lengths[symbol]) {
            // Lengths {2, 1, 3, 3} give symbol 1 the code 0, symbol 0 the code 10, and symbols 2
            // and 3 the codes 110 and 111. Input is read from the lowest bit up, so 110 is stored
            // as 011.
            const auto bits = static_cast<uint16_t>(reverseBits(nextCode[length]++, length));
            codes[nextIndex[length]++] = {static_cast<uint16_t>(symbol), bits, length};
        }
    }
    return true;
}

}  // namespace

bool buildHuffTable(std::span<const uint8_t> lengths, std::span<const HuffEntry> meanings, unsigned rootBits,
                    std::span<HuffEntry> table) {
    std::array<Code, kLiteralSymbols> storage;
    std::span<Code> codes = storage;
    if (!listCodes(lengths, codes)) return false;
    const auto entryOf = [&](const Code& code) { return meanings[code.symbol].withCodeLength(code.length); };

    // The root grows one bit at a time: doubling it repeats all shorter codes in one copy.
    size_t next = 0;
    table[0] = kNoMeaning.withCodeLength(rootBits);
    for (unsigned length = 1; length <= rootBits; ++length) {
        const size_t half = size_t{1} << (length - 1);
        // For the lengths {2, 1, 3, 3} and three root bits, symbol 1 ends up in slots 0, 2, 4 and
        // 6, symbol 0 in 1 and 5, symbol 2 in 3 and symbol 3 in 7.
        std::copy_n(table.data(), half, table.data() + half);
        for (; next < codes.size() && codes[next].length == length; ++next) {
            table[codes[next].bits] = entryOf(codes[next]);
        }
    }

    // Longer codes with the same first bits are neighbours, and share a subtable as wide as the last of them needs.
    uint32_t used = 1U << rootBits;
    while (next < codes.size()) {
        const uint64_t prefix = lowBits(codes[next].bits, rootBits);
        size_t last = next;
        while (last + 1 < codes.size() && lowBits(codes[last + 1].bits, rootBits) == prefix) {
            ++last;
        }
        // Canonical order puts the longest code of the group last. With 11 root bits, a group of
        // 12-bit and 13-bit codes gets a width of 2, hence four slots.
        const unsigned width = codes[last].length - rootBits;
        const std::span<HuffEntry> subtable = table.subspan(used, size_t{1} << width);
        // The width takes the place of the extra bits, so value() on this entry yields `used` plus
        // the input bits that follow the root bits: the index that HuffTable::follow looks up.
        table[prefix] = HuffEntry(HuffEntry::kSubtable, used, width).withCodeLength(rootBits);
        used += 1U << width;
        std::fill(subtable.begin(), subtable.end(), kNoMeaning.withCodeLength(codes[last].length));
        for (; next <= last; ++next) {
            const size_t step = size_t{1} << (codes[next].length - rootBits);
            // The bits above a code belong to whatever follows it, so the entry is repeated for
            // each of their values: a 12-bit code fills every second slot of a four-slot subtable.
            for (size_t index = codes[next].bits >> rootBits; index < subtable.size(); index += step) {
                subtable[index] = entryOf(codes[next]);
            }
        }
    }
    return true;
}

bool BlockTables::build(std::span<const uint8_t> literalLengths, std::span<const uint8_t> distanceLengths,
                        DeflateFormat format) {
    const Meanings& meanings = format == DeflateFormat::Deflate64 ? kDeflate64Meanings : kStandardMeanings;
    return literals.build(literalLengths, meanings.literals) && distances.build(distanceLengths, meanings.distances);
}

// Each table set is built once, on the first call, and lives until the program ends, so callers
// may keep pointers to it. Formats other than Deflate64 share the standard set.
const BlockTables& BlockTables::fixed(DeflateFormat format) {
    const auto make = [](DeflateFormat tablesFormat) {
        BlockTables tables{};
        // The fixed lengths of deflate are not oversubscribed, so the result needs no check.
        static_cast<void>(tables.build(kFixedLiteralLengths, kFixedDistanceLengths, tablesFormat));
        return tables;
    };
    static const BlockTables standard = make(DeflateFormat::Raw);
    static const BlockTables deflate64 = make(DeflateFormat::Deflate64);
    return format == DeflateFormat::Deflate64 ? deflate64 : standard;
}

bool PrecodeTable::build(std::span<const uint8_t> lengths) {
    // The root is as wide as the longest precode code, so no subtable is needed.
    return symbols.build(lengths, kPrecodeMeanings);
}

}  // namespace vantrel::deflate
