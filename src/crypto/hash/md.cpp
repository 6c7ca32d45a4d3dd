/*
 * Implements MD2 on its own and MD4 and MD5 on a frame shared with other little-endian digests.
 * Updates go through a block buffer, which hands whole blocks to a compression step that changes
 * the chaining state in place. LittleEndianDigest decodes each block into sixteen words and calls
 * the function pointer it was built with, so a derived class supplies just that function and its
 * state length. Finalizing pads through the same buffer and then serializes the state, which
 * leaves the object spent.
 */
#include "crypto/hash/md.h"

#include <bit>

namespace vantrel {
namespace {

constexpr std::array<uint8_t, 256> kMd2Substitution = {
#include "crypto/hash/md2_substitution.inc"
};

constexpr std::array<uint32_t, 64> kMd5Sines = {
#include "crypto/hash/md5_sines.inc"
};

// The second row starts the second line of RIPEMD-256 and RIPEMD-320.
constexpr uint32_t kInitialWords[2][5] = {{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0},
                                          {0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F}};

// Each step of MD4 and MD5 computes a new b; the other working words move one place along.
[[gnu::always_inline]] inline void shiftIn(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t next) {
    // The order matters: each register is read before it is overwritten, and b comes last because
    // c still needs its old value.
    a = d;
    d = c;
    c = b;
    b = next;
}

void addWorkingWords(LittleEndianDigest::State& state, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md4Compress(LittleEndianDigest::State& state, const uint32_t* words) {
    static constexpr int kShifts[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
    static constexpr uint8_t kLastRoundOrder[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 48
    for (int step = 0; step < 48; ++step) {
        const int round = step / 16;
        const int i = step % 16;
        // The second round reads the words as columns of a 4 by 4 table: 0, 4, 8, 12, then 1, 5,
        // 9, 13 and so on.
        if (round == 0)
            a += words[i] + (d ^ (b & (c ^ d)));
        else if (round == 1)
            a += words[i / 4 + i % 4 * 4] + 0x5A827999 + ((b & (c | d)) | (c & d));
        else
            a += words[kLastRoundOrder[i]] + 0x6ED9EBA1 + (b ^ c ^ d);
        const uint32_t next = std::rotl(a, kShifts[round][i % 4]);
        shiftIn(a, b, c, d, next);
    }
    addWorkingWords(state, a, b, c, d);
}

void md5Compress(LittleEndianDigest::State& state, const uint32_t* words) {
    static constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        a += kMd5Sines[step];
        if (round == 0)
            a += words[step] + (d ^ (b & (c ^ d)));
        else if (round == 1)
            a += words[(5 * step + 1) % 16] + (c & ~d) + (b & d);
        else if (round == 2)
            a += words[(3 * step + 5) % 16] + (c ^ d ^ b);
        else
            a += words[7 * step % 16] + (c ^ (b | ~d));
        // Unlike MD4, MD5 adds the old b after the rotation, so this must run before shiftIn moves
        // b to c.
        const uint32_t next = b + std::rotl(a, kShifts[round][step % 4]);
        shiftIn(a, b, c, d, next);
    }
    addWorkingWords(state, a, b, c, d);
}

}  // namespace

void _vnMd2::transform(const uint8_t* block) {
    // The first 16 bytes carry the chaining value; the other 32 are rebuilt for each block from
    // the block and its xor with that value.
    for (size_t i = 0; i < 16; ++i) {
        state_[16 + i] = block[i];
        state_[32 + i] = block[i] ^ state_[i];
    }
    uint8_t previous = 0;
    for (uint8_t round = 0; round < 18; ++round) {
        // The byte just written picks the substitution for the next one, and the last byte of a
        // round carries over into the first of the next. This chain makes the loop strictly
        // sequential.
        for (uint8_t& byte : state_) previous = byte ^= kMd2Substitution[previous];
        previous += round;
    }
}

void _vnMd2::compress(const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 16) {
        transform(blocks);
        // The checksum chains across blocks: its last byte from the block before starts the new
        // pass.
        uint8_t previous = checksum_.back();
        for (size_t i = 0; i < 16; ++i) previous = checksum_[i] ^= kMd2Substitution[blocks[i] ^ previous];
    }
}

void _vnMd2::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { compress(blocks, count); });
}

DigestValue _vnMd2::finalize() {
    std::array<uint8_t, 16> padding;
    // With 13 bytes pending this adds three bytes of value 3; with none pending it adds a whole
    // block of sixteen 16s, so the padding is never empty.
    const size_t missing = padding.size() - buffer_.pendingSize();
    padding.fill(static_cast<uint8_t>(missing));
    update(ByteView(padding).first(missing));
    // The checksum is hashed as one extra block. It must already cover the padding, so this
    // follows the update above.
    transform(checksum_.data());
    DigestValue digest(16);
    std::copy_n(state_.begin(), digest.size(), digest.data());
    return digest;
}

LittleEndianDigest::LittleEndianDigest(Compress compress, size_t stateWords)
    : compress_(compress), stateWords_(stateWords) {
    // Eight or ten words are two lines of four or five, each seeded from its own row. With four or
    // five words there is one line, and the second copy below moves nothing.
    const size_t lineWords = stateWords > 5 ? stateWords / 2 : stateWords;
    std::copy_n(kInitialWords[0], lineWords, state_.begin());
    std::copy_n(kInitialWords[1], stateWords - lineWords, state_.begin() + lineWords);
}

void LittleEndianDigest::compressBlocks(const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t words[16];
        for (size_t i = 0; i < 16; ++i) words[i] = loadLe32(blocks + 4 * i);
        compress_(state_, words);
    }
}

void LittleEndianDigest::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { compressBlocks(blocks, count); });
}

DigestValue LittleEndianDigest::finalize() {
    uint8_t bitCount[8];
    // The product wraps modulo 2^64, which is how MD4 and MD5 define the length field.
    storeLe64(bitCount, buffer_.totalSize() * 8);
    buffer_.finish(0x80, bitCount, [this](const uint8_t* blocks, size_t count) { compressBlocks(blocks, count); });
    DigestValue digest(4 * stateWords_);
    for (size_t i = 0; i < stateWords_; ++i) storeLe32(digest.data() + 4 * i, state_[i]);
    return digest;
}

_vnMd4::_vnMd4() : LittleEndianDigest(md4Compress, 4) {}

DigestValue _vnMd4::digestXsUtf16(std::u16string_view text) {
    _vnMd4 md4;
    // Each unit is stored low byte first whatever the host order, so U+0041 feeds 41 00.
    // Surrogates pass through one unit at a time, unchecked.
    for (const char16_t unit : text) {
        uint8_t bytes[2];
        storeLe16(bytes, unit);
        md4.update(bytes);
    }
    return md4.finalize();
}

_vnMd5::_vnMd5() : LittleEndianDigest(md5Compress, 4) {}

}  // namespace vantrel
