/*
 * Builds Blowfish's key-dependent tables and runs its 16 rounds over one 8-byte block. Key setup
 * starts from the fixed tables, XORs the key into the subkeys, then replaces every word by output
 * of the cipher itself. Encryption and decryption afterwards only read the tables.
 */
#include "crypto/cipher/blowfish.h"

#include <utility>

#include "crypto/hash/constants.h"

namespace vantrel {

BlowfishState::BlowfishState() : words_(kPiWords) {}

[[gnu::always_inline]] inline uint32_t BlowfishState::feistel(uint32_t half) const {
    const uint32_t* boxes = &words_[kSubkeyCount];
    const uint32_t sum = boxes[half >> 24] + (boxes + 256)[half >> 16 & 0xFF];
    return (sum ^ (boxes + 512)[half >> 8 & 0xFF]) + (boxes + 768)[half & 0xFF];
}

void BlowfishState::encrypt(uint32_t& left, uint32_t& right) const {
    uint32_t first = left ^ words_[0];
    uint32_t second = right;
#pragma GCC unroll 8
    for (size_t round = 1; round < 16; round += 2) {
        second = (second ^ words_[round]) ^ feistel(first);
        first = (first ^ words_[round + 1]) ^ feistel(second);
    }
    // The rounds alternate the roles of the halves instead of swapping them, so the output takes
    // them crossed.
    left = second ^ words_[17];
    right = first;
}

void BlowfishState::decrypt(uint32_t& left, uint32_t& right) const {
    uint32_t first = left ^ words_[17];
    uint32_t second = right;
#pragma GCC unroll 8
    // Same rounds as in encryption, with the subkeys taken from 17 down to 0.
    for (size_t round = 16; round > 0; round -= 2) {
        second = (second ^ words_[round]) ^ feistel(first);
        first = (first ^ words_[round - 1]) ^ feistel(second);
    }
    left = second ^ words_[0];
    right = first;
}

[[gnu::flatten]] void BlowfishState::expandState(ByteView key, ByteView salt) {
    // The key repeats over the 72 subkey bytes: a 3-byte key gives the first word its bytes 0, 1,
    // 2, 0. Key bytes past the 72nd have no effect.
    for (size_t i = 0, next = 0; i < 4 * kSubkeyCount && !key.empty(); ++i) {
        words_[i / 4] ^= uint32_t{key[next]} << (24 - 8 * (i % 4));
        if (++next == key.size()) next = 0;
    }
    uint32_t left = 0;
    uint32_t right = 0;
    for (size_t i = 0; i < words_.size(); i += 2) {
        if (!salt.empty()) {
            // A 16-byte salt supplies its two halves in turn, at offsets 0, 8, 0, 8.
            const uint8_t* next = &salt[4 * i % salt.size()];
            left ^= loadBe32(next);
            right ^= loadBe32(next + 4);
        }
        // Each call already uses the words replaced so far, so the 521 steps can't be reordered.
        encrypt(left, right);
        words_[i] = left;
        words_[i + 1] = right;
    }
}

Blowfish::Blowfish(ByteView key, std::endian byteOrder) : BlockCipher(8), byteOrder_(byteOrder) {
    state_.expandState(key);
}

void Blowfish::process(Rounds rounds, const uint8_t* in, uint8_t* out) const {
    const bool bigEndian = byteOrder_ == std::endian::big;
    uint32_t halves[2];
    for (size_t i = 0; i < 2; ++i) halves[i] = bigEndian ? loadBe32(in + 4 * i) : loadLe32(in + 4 * i);
    (state_.*rounds)(halves[0], halves[1]);
    for (size_t i = 0; i < 2; ++i) (bigEndian ? storeBe32 : storeLe32)(out + 4 * i, halves[i]);
}

}  // namespace vantrel
