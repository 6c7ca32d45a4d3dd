/*
 * Encrypts 8-byte blocks by mixing two words with rotations that depend on the data. The
 * constructor expands the key into table_, two words before the first round and two for each
 * round, and both directions read it, decryption from the end backwards.
 */
#include "crypto/cipher/rc5.h"

#include <algorithm>
#include <bit>

namespace vantrel {
namespace {

constexpr uint32_t kMagicP = 0xB7E15163;
constexpr uint32_t kMagicQ = 0x9E3779B9;

}  // namespace

Rc5::Rc5(ByteView key, int rounds) : BlockCipher(8), rounds_(std::clamp(rounds, 0, kMaxRounds)) {
    key = key.first(std::min(key.size(), kMaxKeySize));
    // The key as little-endian words, at least one.
    SecretArray<uint32_t, (kMaxKeySize + 3) / 4> words;
    for (size_t i = 0; i < key.size(); ++i) words[i / 4] |= uint32_t{key[i]} << (8 * (i % 4));
    // An empty key still gives one zero word, so the modulus below is not zero.
    const size_t wordCount = std::max<size_t>(1, (key.size() + 3) / 4);
    const size_t tableSize = 2 * (static_cast<size_t>(rounds_) + 1);

    table_[0] = kMagicP;
    for (size_t i = 1; i < tableSize; ++i) table_[i] = table_[i - 1] + kMagicQ;
    uint32_t a = 0;
    uint32_t b = 0;
    // Three passes over the longer array: 12 rounds and a 16-byte key give 26 and 4 words, so 78
    // steps.
    for (size_t k = 0, i = 0, j = 0; k < 3 * std::max(tableSize, wordCount); ++k) {
        a = table_[i] = std::rotl(table_[i] + a + b, 3);
        b = words[j] = std::rotl(words[j] + a + b, static_cast<int>((a + b) & 31));
        i = (i + 1) % tableSize;
        j = (j + 1) % wordCount;
    }
}

void Rc5::encryptBlock(const uint8_t* in, uint8_t* out) const {
    uint32_t a = loadLe32(in) + table_[0];
    uint32_t b = loadLe32(in + 4) + table_[1];
    for (int i = 1; i <= rounds_; ++i) {
        a = std::rotl(a ^ b, static_cast<int>(b & 31)) + table_[2 * i];
        b = std::rotl(b ^ a, static_cast<int>(a & 31)) + table_[2 * i + 1];
    }
    storeLe32(out, a);
    storeLe32(out + 4, b);
}

void Rc5::decryptBlock(const uint8_t* in, uint8_t* out) const {
    uint32_t a = loadLe32(in);
    uint32_t b = loadLe32(in + 4);
    for (int i = rounds_; i >= 1; --i) {
        // Undoes the round's second half first, since b was rotated by the new a, which is still
        // at hand.
        b = std::rotr(b - table_[2 * i + 1], static_cast<int>(a & 31)) ^ a;
        a = std::rotr(a - table_[2 * i], static_cast<int>(b & 31)) ^ b;
    }
    storeLe32(out, a - table_[0]);
    storeLe32(out + 4, b - table_[1]);
}

}  // namespace vantrel
