// Finding and copying repeated strings, for all the codecs that use a sliding window.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/bytes.h"

namespace vantrel {

/// How far `matchLength` may read past its limit.
constexpr size_t kMatchOverread = 8;

/// The number of equal bytes at `a` and `b`, at most `limit`, given that the first `known` are equal.
inline uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t known, uint32_t limit) {
    for (uint32_t length = known; length < limit; length += 8) {
        if (const uint64_t difference = loadLe64(a + length) ^ loadLe64(b + length)) {
            return std::min(limit, length + static_cast<uint32_t>(std::countr_zero(difference)) / 8);
        }
    }
    return limit;
}

/// How far `copyMatch` may write past the end of the match.
constexpr size_t kMatchOverwrite = 32;

/// Repeats the `length` bytes that start `distance` before `out`, as a copy byte by byte would.
inline void copyMatch(uint8_t* out, size_t distance, size_t length) {
    const uint8_t* from = out - distance;
    const uint8_t* const end = out + length;
    if (distance >= 16) [[likely]] {
        do {
            std::memcpy(out, from, 16);
            std::memcpy(out + 16, from + 16, 16);
            out += 32;
            from += 32;
        } while (out < end);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else {
        // Each word is right in its first `stride` bytes at least, and the next one overwrites the rest.
        const size_t stride = std::min<size_t>(distance, 8);
        do {
            storeLe64(out, loadLe64(from));
            out += stride;
            from += stride;
        } while (out < end);
    }
}

/// A hash of `bits` bits over a word of input.
constexpr uint32_t hashWord(uint32_t word, unsigned bits) {
    return (word * 0x9E3779B1U) >> (32 - bits);
}

}  // namespace vantrel
