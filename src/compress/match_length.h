// The string comparison at the heart of the deflate and LZMA match finders.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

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

/// A hash of `bits` bits over a word of input.
constexpr uint32_t hashWord(uint32_t word, unsigned bits) {
    return (word * 0x9E3779B1U) >> (32 - bits);
}

}  // namespace vantrel
