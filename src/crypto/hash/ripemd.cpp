/*
 * Builds four RIPEMD digests from one compression template, chosen by registers per line and by
 * whether the two lines stay apart. Both lines read the same sixteen words, each in its own order
 * and with its own constants, functions and rotations. The shared little-endian frame does the
 * buffering, padding and output, so the constructors just pair an instance with the matching state
 * length.
 */
#include "crypto/hash/ripemd.h"

#include <bit>
#include <utility>

namespace vantrel {
namespace {

// The rotation of a step, by round and message word.
constexpr uint8_t kShifts[5][16] = {
    {11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8}, {12, 13, 11, 15, 6, 9, 9, 7, 12, 15, 11, 13, 7, 8, 7, 7},
    {13, 15, 14, 11, 7, 7, 6, 8, 13, 14, 13, 12, 5, 5, 6, 9}, {14, 11, 12, 14, 8, 6, 5, 5, 15, 12, 15, 14, 9, 9, 8, 6},
    {15, 12, 13, 13, 9, 5, 8, 6, 14, 11, 12, 11, 8, 6, 5, 5},
};
constexpr uint32_t kLeftConstants[] = {0, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t kRightConstants[] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9};

// The left line's word order in each round: every round permutes the one before.
constexpr auto kWordOrder = [] {
    // Round 0 is the identity, and each later round applies kRho to the row before: the first word
    // goes 0, 7, kRho[7] = 3.
    constexpr uint8_t kRho[16] = {7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8};
    std::array<std::array<uint8_t, 16>, 5> order{};
    for (uint8_t i = 0; i < 16; ++i) {
        order[0][i] = i;
        for (size_t round = 1; round < order.size(); ++round) order[round][i] = kRho[order[round - 1][i]];
    }
    return order;
}();

constexpr uint32_t mix(size_t function, uint32_t x, uint32_t y, uint32_t z) {
    switch (function) {
        case 0: return x ^ y ^ z;
        case 1: return z ^ (x & (y ^ z));
        case 2: return (x | ~y) ^ z;
        case 3: return y ^ (z & (x ^ y));
        default: return x ^ (y | ~z);
    }
}

// A line has four or five registers, and as many rounds.
template <size_t kWidth>
using Line = std::array<uint32_t, kWidth>;

template <size_t kWidth>
[[gnu::always_inline]] inline void step(Line<kWidth>& line, size_t function, uint32_t input, int shift) {
    // With five registers, the fifth is added after the rotation and the third is rotated by 10 as
    // it moves along. The four-register form does neither.
    const uint32_t sum = std::rotl(line[0] + mix(function, line[1], line[2], line[3]) + input, shift);
    if constexpr (kWidth == 4)
        line = {line[3], sum, line[1], line[2]};
    else
        line = {line[4], sum + line[4], line[1], std::rotl(line[2], 10), line[3]};
}

template <size_t kWidth, bool kLinesApart>
void compress(LittleEndianDigest::State& state, const uint32_t* words) {
    Line<kWidth> left;
    Line<kWidth> right;
    std::copy_n(state.begin(), kWidth, left.begin());
    // Lines that stay apart continue from their own half of the state; otherwise both start from
    // the same words.
    std::copy_n(state.begin() + (kLinesApart ? kWidth : 0), kWidth, right.begin());
#pragma GCC unroll 5
    for (size_t round = 0; round < kWidth; ++round) {
        // The right line's last round adds no constant, so a four-register line never reaches the
        // fourth table entry.
        const uint32_t rightConstant = round + 1 < kWidth ? kRightConstants[round] : 0;
#pragma GCC unroll 16
        for (size_t i = 0; i < 16; ++i) {
            const size_t leftWord = kWordOrder[round][i];
            // The right line starts from a shuffled order, 5, 14, 7, 0 and so on, and then goes
            // through the same permutations.
            const size_t rightWord = kWordOrder[round][(9 * i + 5) % 16];
            step(left, round, words[leftWord] + kLeftConstants[round], kShifts[round][leftWord]);
            // The right line runs through the mixing functions backwards, starting with the last
            // one its width uses.
            step(right, kWidth - 1 - round, words[rightWord] + rightConstant, kShifts[round][rightWord]);
        }
        if constexpr (kLinesApart) {
            // One register is exchanged after each round, the only contact between separate lines.
            // Four registers go in order; five go 1, 3, 0, 2, 4.
            const size_t exchanged = kWidth == 4 ? round : (2 * round + 1) % 5;
            std::swap(left[exchanged], right[exchanged]);
        }
    }
    // The combination below rotates the indices, so the last word needs the old state[0], which
    // the first pass has already overwritten.
    const LittleEndianDigest::State before = state;
    for (size_t i = 0; i < kWidth; ++i) {
        if constexpr (kLinesApart) {
            state[i] += left[i];
            state[kWidth + i] += right[i];
        } else {
            // Word 0 becomes old word 1 plus left 2 plus right 3, with the indices wrapping at the
            // line width.
            state[i] = before[(i + 1) % kWidth] + left[(i + 2) % kWidth] + right[(i + 3) % kWidth];
        }
    }
}

}  // namespace

Ripemd128::Ripemd128() : LittleEndianDigest(compress<4, false>, 4) {}
Ripemd160::Ripemd160() : LittleEndianDigest(compress<5, false>, 5) {}
Ripemd256::Ripemd256() : LittleEndianDigest(compress<4, true>, 8) {}
Ripemd320::Ripemd320() : LittleEndianDigest(compress<5, true>, 10) {}

}  // namespace vantrel
