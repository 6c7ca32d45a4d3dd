/*
 * Encrypts and decrypts 8-byte blocks with one or three passes of a 16-round Feistel network. The
 * constructor expands the key into the encryption schedule and stores the same round keys
 * backwards for decryption, so process serves both directions. The S-boxes and the permutation
 * after them are merged at compile time into kSpTables, and expandKey lays out the round keys to
 * match the way feistel forms its table indexes.
 */
#include "crypto/cipher/des.h"

#include <utility>

namespace vantrel {
namespace {

// The tables of FIPS 46-3. Bits are numbered from 1, the most significant first.
// clang-format off
constexpr uint8_t kSboxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7}, {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0}, {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10}, {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15}, {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8}, {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7}, {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15}, {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4}, {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9}, {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14}, {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11}, {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6}, {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1}, {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2}, {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7}, {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8}, {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};
constexpr uint8_t kPermutationP[] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                                     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};
constexpr uint8_t kPermutedChoice1[] = {
    57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};
constexpr uint8_t kPermutedChoice2[] = {
    14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// clang-format on
constexpr uint8_t kKeyRotations[] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Builds the result from its top bit down. With width 4, value 0b1000 and positions {4, 1}, it
// appends bit 4, a 0, then bit 1, a 1, and gives 0b01.
constexpr uint64_t permute(uint64_t value, int width, std::span<const uint8_t> positions) {
    uint64_t result = 0;
    for (const uint8_t position : positions) result = result << 1 | (value >> (width - position) & 1);
    return result;
}

// Each S-box followed by P.
constexpr auto kSpTables = [] {
    std::array<std::array<uint32_t, 64>, 8> tables{};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            // The outer two bits choose the row, the middle four the column. Input 0b011011 to the
            // first box means row 1, column 13, and gives 5.
            const uint32_t output = kSboxes[box][(input >> 4 & 2) | (input & 1)][input >> 1 & 15];
            tables[box][input] = static_cast<uint32_t>(permute(output << (28 - 4 * box), 32, kPermutationP));
        }
    }
    return tables;
}();

// Where the six input bits of an S-box lie in their word.
constexpr int shiftOfBox(int box) {
    // Boxes 0 and 1 use the lowest bits of their words, 2 and 3 start at bit 24, 4 and 5 at 16, 6
    // and 7 at 8. Round keys and feistel must agree on this.
    return (32 - 8 * (box / 2)) % 32;
}

// Neighbouring boxes share two input bits, so the even and the odd boxes each get a word of their
// own. Rotating by 5 puts bits 32, 1, 2, 3, 4, 5 lowest for box 0, and rotating by 9 puts bits 4
// to 9 lowest for box 1.
[[gnu::always_inline]] inline uint32_t feistel(uint32_t half, const std::array<uint32_t, 2>& key) {
    const uint32_t expanded[2] = {std::rotl(half, 5) ^ key[0], std::rotl(half, 9) ^ key[1]};
    uint32_t result = 0;
#pragma GCC unroll 8
    // The permutation sends each box's output to different bits, so XOR merges them without loss.
    for (int box = 0; box < 8; ++box) result ^= kSpTables[box][expanded[box % 2] >> shiftOfBox(box) & 63];
    return result;
}

// Swaps the masked bits of one word with those lying `shift` places higher in the other. With
// shift 4 and mask 0x0F, 0xA0 and 0x05 become 0x50 and 0x0A.
void exchangeBits(uint32_t& shifted, uint32_t& other, int shift, uint32_t mask) {
    const uint32_t difference = ((shifted >> shift) ^ other) & mask;
    other ^= difference;
    shifted ^= difference << shift;
}

void initialPermutation(uint32_t& left, uint32_t& right) {
    exchangeBits(left, right, 4, 0x0F0F0F0F);
    exchangeBits(left, right, 16, 0x0000FFFF);
    exchangeBits(right, left, 2, 0x33333333);
    exchangeBits(right, left, 8, 0x00FF00FF);
    exchangeBits(left, right, 1, 0x55555555);
}

// Each exchange undoes itself, so the same five in reverse order are the inverse.
void finalPermutation(uint32_t& left, uint32_t& right) {
    exchangeBits(left, right, 1, 0x55555555);
    exchangeBits(right, left, 8, 0x00FF00FF);
    exchangeBits(right, left, 2, 0x33333333);
    exchangeBits(left, right, 16, 0x0000FFFF);
    exchangeBits(left, right, 4, 0x0F0F0F0F);
}

}  // namespace

Des::Des(ByteView key) : BlockCipher(8), stages_(key.size() > 8 ? 3 : 1) {
    const SecretBytes<24> keyBytes(key);
    // With two keys the third stage returns to the first: a 16-byte key supplies bytes 0-7, 8-15
    // and 0-7 again.
    const size_t keyCount = key.size() > 16 ? 3 : 2;
    for (size_t stage = 0; stage < stages_; ++stage) {
        RoundKey* const roundKeys = &encryptionKeys_[stage * kRounds];
        expandKey(loadBe64(&keyBytes[8 * (stage % keyCount)]), roundKeys);
        if (stage == 1) std::reverse(roundKeys, roundKeys + kRounds);  // the middle stage decrypts
    }
    // Reversing the whole schedule reverses the order of the stages as well as the rounds within
    // each.
    std::reverse_copy(encryptionKeys_.begin(), encryptionKeys_.begin() + stages_ * kRounds, decryptionKeys_.begin());
}

void Des::expandKey(uint64_t key, RoundKey* roundKeys) {
    constexpr uint64_t kHalfMask = (1 << 28) - 1;
    const uint64_t chosen = permute(key, 64, kPermutedChoice1);
    uint64_t halves[2] = {chosen >> 28, chosen & kHalfMask};
    for (size_t round = 0; round < kRounds; ++round) {
        const int rotation = kKeyRotations[round];
        for (uint64_t& half : halves) half = (half << rotation | half >> (28 - rotation)) & kHalfMask;
        const uint64_t bits = permute(halves[0] << 28 | halves[1], 56, kPermutedChoice2);
        for (int box = 0; box < 8; ++box) {
            // The groups are ORed in, so the round keys must be zero on entry.
            roundKeys[round][box % 2] |= static_cast<uint32_t>(bits >> (42 - 6 * box) & 63) << shiftOfBox(box);
        }
    }
}

void Des::process(const Schedule& keys, const uint8_t* in, uint8_t* out) const {
    uint32_t left = loadBe32(in);
    uint32_t right = loadBe32(in + 4);
    initialPermutation(left, right);
    for (size_t stage = 0; stage < stages_; ++stage) {
        // Taking two rounds per turn lets the halves trade roles without being moved.
        for (size_t round = stage * kRounds; round < (stage + 1) * kRounds; round += 2) {
            left ^= feistel(right, keys[round]);
            right ^= feistel(left, keys[round + 1]);
        }
        // The final permutation of one stage and the initial one of the next cancel out, so only
        // this swap remains between stages.
        std::swap(left, right);
    }
    finalPermutation(left, right);
    storeBe32(out, left);
    storeBe32(out + 4, right);
}

}  // namespace vantrel
