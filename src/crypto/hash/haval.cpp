#include "crypto/hash/haval.h"

#include <bit>

#include "crypto/hash/constants.h"

namespace vantrel {
namespace {

using Fingerprint = std::array<uint32_t, 8>;

// The word order of passes 2 to 5; the first pass takes the words as they come.
constexpr uint8_t kWordOrder[4][32] = {
    {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
     30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
     31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
    {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
     22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
     5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15},
};

// Which registers a pass gives its function as x6 to x0, for 3, 4 and 5 passes.
constexpr uint8_t kArgumentOrder[3][5][7] = {
    {{1, 0, 3, 5, 6, 2, 4}, {4, 2, 1, 0, 5, 3, 6}, {6, 1, 2, 3, 4, 5, 0}},
    {{2, 6, 1, 4, 5, 3, 0}, {3, 5, 2, 0, 1, 6, 4}, {1, 4, 3, 6, 0, 2, 5}, {6, 4, 0, 5, 2, 1, 3}},
    {{3, 4, 1, 0, 5, 2, 6}, {6, 2, 1, 0, 3, 4, 5}, {2, 6, 0, 4, 3, 1, 5}, {1, 5, 3, 2, 0, 4, 6}, {2, 5, 0, 6, 4, 3, 1}},
};

// Where the surplus words are cut into one bit field for each output word, for 128, 160, 192 and 224 bits.
constexpr uint8_t kFieldBounds[4][8] = {
    {0, 8, 16, 24, 32}, {0, 6, 12, 19, 25, 32}, {0, 5, 10, 16, 21, 26, 32}, {0, 4, 9, 13, 18, 22, 27, 32}};

[[gnu::always_inline]] inline uint32_t mix(int pass, const Fingerprint& registers, const uint8_t (&order)[7]) {
    const uint32_t x6 = registers[order[0]], x5 = registers[order[1]], x4 = registers[order[2]];
    const uint32_t x3 = registers[order[3]], x2 = registers[order[4]], x1 = registers[order[5]];
    const uint32_t x0 = registers[order[6]];
    switch (pass) {
        case 0: return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
        case 1: return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
        case 2: return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
        case 3: return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^ (x2 & x6) ^ x0;
        default: return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
    }
}

template <int kPasses>
void compressBlock(Fingerprint& fingerprint, const uint8_t* block) {
    Fingerprint x = fingerprint;
#pragma GCC unroll 5
    for (int pass = 0; pass < kPasses; ++pass) {
#pragma GCC unroll 8
        for (int i = 0; i < 32; ++i) {
            const uint32_t input =
                pass == 0 ? loadLe32(block + 4 * i)
                          : loadLe32(block + 4 * kWordOrder[pass - 1][i]) + kPiWords[8 + 32 * (pass - 1) + i];
            const uint32_t mixed = mix(pass, x, kArgumentOrder[kPasses - 3][pass]);
            x = {std::rotr(mixed, 7) + std::rotr(x[7], 11) + input, x[0], x[1], x[2], x[3], x[4], x[5], x[6]};
        }
    }
    for (size_t i = 0; i < x.size(); ++i) fingerprint[i] += x[i];
}

}  // namespace

Haval2::Haval2(int numBits, int passes)
    : numBits_(std::clamp(numBits, 128, 256) / 32 * 32), passes_(std::clamp(passes, 3, 5)) {
    std::copy_n(kPiWords.begin(), fingerprint_.size(), fingerprint_.begin());
}

void Haval2::compress(const uint8_t* blocks, size_t count) {
    static constexpr std::array kByPasses = {compressBlock<3>, compressBlock<4>, compressBlock<5>};
    for (; count > 0; --count, blocks += 128) kByPasses[passes_ - 3](fingerprint_, blocks);
}

void Haval2::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { compress(blocks, count); });
}

// Folds the words beyond the digest length into the others.
void Haval2::tailor() {
    const int kept = numBits_ / 32;
    const int surplus = 8 - kept;
    if (surplus == 0) return;
    const uint8_t* bounds = kFieldBounds[kept - 4];
    for (int i = 0; i < kept; ++i) {
        uint32_t gathered = 0;
        int field = 0;
        for (int word = 0; word < surplus; ++word) {
            field = surplus == 1 ? kept - 1 - i : (i - word + kept) % kept;
            const uint64_t mask = (uint64_t{1} << bounds[field + 1]) - (uint64_t{1} << bounds[field]);
            gathered |= fingerprint_[7 - word] & static_cast<uint32_t>(mask);
        }
        fingerprint_[i] += std::rotr(gathered, bounds[field]);
    }
}

DigestValue Haval2::finalize() {
    constexpr int kVersion = 1;
    uint8_t trailer[10];
    storeLe16(trailer, static_cast<uint16_t>(numBits_ << 6 | passes_ << 3 | kVersion));
    storeLe64(trailer + 2, buffer_.totalSize() * 8);
    buffer_.finish(0x01, trailer, [this](const uint8_t* blocks, size_t count) { compress(blocks, count); });
    tailor();
    DigestValue digest(numBits_ / 8);
    for (size_t i = 0; i < digest.size() / 4; ++i) storeLe32(digest.data() + 4 * i, fingerprint_[i]);
    return digest;
}

}  // namespace vantrel
