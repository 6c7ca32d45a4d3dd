/*
 * Encrypts 16-byte blocks in 16 Feistel rounds. Tables for the fixed permutations and the MDS
 * matrix are built at compile time; the constructor runs the key through them to fill boxes_ and
 * subkeys_, which the block methods then only read. Both directions share roundFunction, which
 * gets its key-dependent substitution from g, and decryption takes the rounds in reverse.
 */
#include "crypto/cipher/twofish.h"

#include "crypto/cipher/gf256.h"

namespace vantrel {
namespace {

constexpr int kRounds = 16;

// The 4-bit tables t0 to t3 of the permutations q0 and q1.
constexpr uint8_t kNibbleTables[2][4][16] = {
    {{8, 1, 7, 13, 6, 15, 3, 2, 0, 11, 5, 9, 14, 12, 10, 4},
     {14, 12, 11, 8, 1, 2, 3, 5, 15, 4, 10, 6, 7, 0, 9, 13},
     {11, 10, 5, 14, 6, 13, 9, 0, 12, 8, 15, 3, 2, 4, 7, 1},
     {13, 7, 15, 4, 1, 2, 6, 14, 9, 11, 3, 0, 8, 5, 12, 10}},
    {{2, 8, 11, 13, 15, 7, 6, 14, 3, 1, 9, 4, 0, 10, 12, 5},
     {1, 14, 2, 11, 4, 12, 3, 7, 6, 13, 10, 5, 15, 9, 0, 8},
     {4, 12, 7, 5, 1, 6, 9, 10, 0, 14, 13, 8, 2, 11, 3, 15},
     {11, 9, 5, 1, 12, 3, 13, 14, 6, 4, 7, 15, 2, 0, 8, 10}},
};

constexpr unsigned kMdsPolynomial = 0x169;
constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr unsigned kReedSolomonPolynomial = 0x14D;
constexpr uint8_t kReedSolomon[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                                        {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                                        {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                                        {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Whether a byte position passes q0 or q1 before it meets key word 0 to 3, and after all of them.
constexpr uint8_t kPermutationBeforeKey[4][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 0, 1}};
constexpr uint8_t kLastPermutation[4] = {1, 0, 1, 0};

constexpr auto kPermutations = [] {
    std::array<std::array<uint8_t, 256>, 2> permutations{};
    for (size_t which = 0; which < 2; ++which) {
        for (unsigned input = 0; input < 256; ++input) {
            unsigned a = input >> 4;
            unsigned b = input & 15;
            for (size_t table = 0; table < 4; table += 2) {
                // Must be computed before a changes. It is a, XORed with b rotated right by one
                // within four bits and with a's low bit moved to the top.
                const unsigned mixed = (a ^ (b >> 1) ^ (b << 3) ^ (a << 3)) & 15;
                a = kNibbleTables[which][table][a ^ b];
                b = kNibbleTables[which][table + 1][mixed];
            }
            // For q0 and input 0, the first pass gives a = 8 and b = 14, the second a = 9 and b =
            // 10, so the entry is 0xA9.
            permutations[which][input] = static_cast<uint8_t>(b << 4 | a);
        }
    }
    return permutations;
}();

// For each byte position: the last permutation followed by its column of the MDS matrix.
constexpr auto kMdsColumns = [] {
    std::array<std::array<uint32_t, 256>, 4> columns{};
    for (size_t position = 0; position < 4; ++position) {
        for (size_t input = 0; input < 256; ++input) {
            const uint8_t byte = kPermutations[kLastPermutation[position]][input];
            for (size_t row = 0; row < 4; ++row) {
                columns[position][input] |= uint32_t{gf256Multiply(byte, kMds[row][position], kMdsPolynomial)}
                                            << (8 * row);
            }
        }
    }
    return columns;
}();

// What one byte position adds to the function h.
uint32_t hColumn(size_t position, uint8_t byte, std::span<const uint32_t> keyWords) {
    // The last key word is mixed in first, so a longer key puts extra steps in front of those for
    // words 1 and 0.
    for (size_t word = keyWords.size(); word-- > 0;) {
        byte = kPermutations[kPermutationBeforeKey[word][position]][byte];
        byte ^= static_cast<uint8_t>(keyWords[word] >> (8 * position));
    }
    return kMdsColumns[position][byte];
}

// h of a word whose four bytes are equal.
uint32_t h(uint8_t byte, std::span<const uint32_t> keyWords) {
    uint32_t result = 0;
    for (size_t position = 0; position < 4; ++position) result ^= hColumn(position, byte, keyWords);
    return result;
}

// Multiplies eight key bytes by the matrix, one result byte for each row. Bytes 1 0 0 0 0 0 0 0
// pick the first column and give 0xA402A401.
uint32_t reedSolomon(const uint8_t* eightBytes) {
    uint32_t word = 0;
    for (size_t row = 0; row < 4; ++row) {
        for (size_t i = 0; i < 8; ++i) {
            word ^= uint32_t{gf256Multiply(eightBytes[i], kReedSolomon[row][i], kReedSolomonPolynomial)} << (8 * row);
        }
    }
    return word;
}

}  // namespace

Twofish::Twofish(ByteView key) : BlockCipher(16) {
    const SecretBytes<32> keyBytes(key);
    // Counts 8-byte groups, rounded up: 20 bytes give 3, and an empty key still gives 2.
    const size_t groups = std::clamp<size_t>((key.size() + 7) / 8, 2, 4);
    SecretArray<uint32_t, 4> evenWords;
    SecretArray<uint32_t, 4> oddWords;
    SecretArray<uint32_t, 4> boxWords;
    for (size_t i = 0; i < groups; ++i) {
        evenWords[i] = loadLe32(&keyBytes[8 * i]);
        oddWords[i] = loadLe32(&keyBytes[8 * i + 4]);
        // Stored in reverse, so that hColumn mixes in the word from key bytes 0 to 7 first.
        boxWords[groups - 1 - i] = reedSolomon(&keyBytes[8 * i]);
    }
    for (uint8_t i = 0; i < subkeys_.size(); i += 2) {
        const uint32_t a = h(i, evenWords.first(groups));
        const uint32_t b = std::rotl(h(i + 1, oddWords.first(groups)), 8);
        subkeys_[i] = a + b;
        subkeys_[i + 1] = std::rotl(a + 2 * b, 9);
    }
    for (size_t position = 0; position < 4; ++position) {
        for (size_t byte = 0; byte < 256; ++byte) {
            // Running every byte value through the key here leaves g with four lookups for a word.
            boxes_[position][byte] = hColumn(position, static_cast<uint8_t>(byte), boxWords.first(groups));
        }
    }
}

inline uint32_t Twofish::g(uint32_t word) const {
    return boxes_[0][word & 0xFF] ^ boxes_[1][word >> 8 & 0xFF] ^ boxes_[2][word >> 16 & 0xFF] ^ boxes_[3][word >> 24];
}

inline std::array<uint32_t, 2> Twofish::roundFunction(uint32_t first, uint32_t second, int round) const {
    const uint32_t t0 = g(first);
    const uint32_t t1 = g(std::rotl(second, 8));
    // Skips the eight whitening words; round 15 reads subkeys 38 and 39, the last two.
    return {t0 + t1 + subkeys_[2 * round + 8], t0 + 2 * t1 + subkeys_[2 * round + 9]};
}

void Twofish::encryptBlock(const uint8_t* in, uint8_t* out) const {
    std::array<uint32_t, 4> words;
    for (size_t i = 0; i < 4; ++i) words[i] = loadLe32(in + 4 * i) ^ subkeys_[i];
    for (int round = 0; round < kRounds; ++round) {
        const auto [f0, f1] = roundFunction(words[0], words[1], round);
        // The changed pair moves to the front and feeds the next round, while the old front pair
        // moves back unchanged.
        words = {std::rotr(words[2] ^ f0, 1), std::rotl(words[3], 1) ^ f1, words[0], words[1]};
    }
    // The index offset undoes the swap of the last round.
    for (size_t i = 0; i < 4; ++i) storeLe32(out + 4 * i, words[(i + 2) % 4] ^ subkeys_[4 + i]);
}

void Twofish::decryptBlock(const uint8_t* in, uint8_t* out) const {
    std::array<uint32_t, 4> words;
    // Puts the words back where the last encryption round left them.
    for (size_t i = 0; i < 4; ++i) words[(i + 2) % 4] = loadLe32(in + 4 * i) ^ subkeys_[4 + i];
    for (int round = kRounds - 1; round >= 0; --round) {
        const auto [f0, f1] = roundFunction(words[2], words[3], round);
        // Words 2 and 3 went into this round unchanged, so the same f0 and f1 come out; XOR and
        // rotation are undone in the opposite order to encryption.
        words = {words[2], words[3], std::rotl(words[0], 1) ^ f0, std::rotr(words[1] ^ f1, 1)};
    }
    for (size_t i = 0; i < 4; ++i) storeLe32(out + 4 * i, words[i] ^ subkeys_[i]);
}

}  // namespace vantrel
