// The constants of the deflate format (RFC 1951) and of its zlib wrapper (RFC 1950).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel {

enum class DeflateFormat {
    Raw,
    Zlib,
    Deflate64,  // ZIP method 9: raw, with a 64 KiB window and longer matches; read only
};

constexpr int kDefaultDeflateLevel = 6;

namespace deflate {

constexpr uint32_t kWindowSize = 32768;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kMaxPrecodeLength = 7;

constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr size_t kLiteralSymbols = 288;  // literals, end of block and lengths
constexpr size_t kDistanceSymbols = 32;
constexpr size_t kPrecodeSymbols = 19;  // the "precode" carries the code lengths of a dynamic block

enum BlockType : unsigned { kStoredBlock = 0, kFixedBlock = 1, kDynamicBlock = 2 };

/// What a symbol stands for: `base` plus the value of the extra bits that follow it.
struct SymbolRange {
    uint16_t base;
    uint8_t extraBits;
};

constexpr std::array<SymbolRange, 29> kLengthRanges = [] {
    std::array<SymbolRange, 29> ranges{};
    unsigned base = kMinMatch;
    for (unsigned i = 0; i < ranges.size(); ++i) {
        ranges[i] = {static_cast<uint16_t>(base), static_cast<uint8_t>(i < 8 ? 0 : i / 4 - 1)};
        base += 1U << ranges[i].extraBits;
    }
    ranges.back() = {kMaxMatch, 0};
    return ranges;
}();

/// The last two exist only in Deflate64.
constexpr std::array<SymbolRange, kDistanceSymbols> kDistanceRanges = [] {
    std::array<SymbolRange, kDistanceSymbols> ranges{};
    unsigned base = 1;
    for (unsigned i = 0; i < ranges.size(); ++i) {
        ranges[i] = {static_cast<uint16_t>(base), static_cast<uint8_t>(i < 4 ? 0 : i / 2 - 1)};
        base += 1U << ranges[i].extraBits;
    }
    return ranges;
}();
constexpr size_t kStandardDistanceSymbols = 30;

constexpr unsigned kRepeatPrevious = 16;
constexpr unsigned kRepeatZeroShort = 17;
constexpr unsigned kRepeatZeroLong = 18;
constexpr std::array<SymbolRange, 3> kRepeatRanges = {{{3, 2}, {3, 3}, {11, 7}}};
constexpr std::array<uint8_t, kPrecodeSymbols> kPrecodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr std::array<uint8_t, kLiteralSymbols> kFixedLiteralLengths = [] {
    std::array<uint8_t, kLiteralSymbols> lengths{};
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    return lengths;
}();

constexpr std::array<uint8_t, kDistanceSymbols> kFixedDistanceLengths = [] {
    std::array<uint8_t, kDistanceSymbols> lengths{};
    lengths.fill(5);
    return lengths;
}();

}  // namespace deflate
}  // namespace vantrel
