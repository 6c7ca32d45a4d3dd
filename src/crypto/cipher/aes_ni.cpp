// AES with AES-NI: eight blocks in flight.
#ifdef __x86_64__

#include "crypto/cipher/aes_kernels.h"
#include "crypto/x86_vectors.h"

#define AES_NI_TARGET gnu::target("aes,sse4.1")

namespace vantrel::aes {
namespace {

using namespace x86;

// An AES round instruction takes several cycles, but a new one can start before the last is done,
// so independent blocks overlap.
constexpr size_t kInFlight = 8;

__m128i roundKey(const RoundKeys& keys, int round) {
    return load(&keys.words[4 * round]);
}

[[AES_NI_TARGET]] uint32_t subWord(uint32_t word) {
    // The instruction substitutes the second lane into the lowest one, so the word is copied to
    // all lanes. The zero constant leaves the result unchanged.
    return _mm_cvtsi128_si32(_mm_aeskeygenassist_si128(_mm_set1_epi32(static_cast<int>(word)), 0));
}

template <bool kEncrypt, size_t kCount>
[[AES_NI_TARGET, gnu::always_inline]] inline void applyRounds(const RoundKeys& keys, __m128i (&blocks)[kCount]) {
#pragma GCC unroll 8
    for (__m128i& block : blocks) block ^= roundKey(keys, 0);
    for (int round = 1; round < keys.rounds; ++round) {
        const __m128i key = roundKey(keys, round);
#pragma GCC unroll 8
        // The decryption instruction mixes the columns before it adds the key, so it needs the
        // keys made by Aes::invertKeys.
        for (__m128i& block : blocks) block = kEncrypt ? _mm_aesenc_si128(block, key) : _mm_aesdec_si128(block, key);
    }
    const __m128i key = roundKey(keys, keys.rounds);
#pragma GCC unroll 8
    for (__m128i& block : blocks)
        block = kEncrypt ? _mm_aesenclast_si128(block, key) : _mm_aesdeclast_si128(block, key);
}

// These two take groups of kCount blocks, and what remains one block at a time.
template <bool kEncrypt, size_t kCount = kInFlight>
[[AES_NI_TARGET]] void ecb(const RoundKeys& keys, ByteView in, uint8_t* out) {
    // A whole group is loaded before any of it is stored, so the output may be the input itself.
    for (; in.size() >= 16 * kCount; in = in.subspan(16 * kCount), out += 16 * kCount) {
        __m128i blocks[kCount];
#pragma GCC unroll 8
        for (size_t i = 0; i < kCount; ++i) blocks[i] = load(&in[16 * i]);
        applyRounds<kEncrypt>(keys, blocks);
#pragma GCC unroll 8
        for (size_t i = 0; i < kCount; ++i) store(out + 16 * i, blocks[i]);
    }
    // The loop has advanced both positions, so the single-block version goes on from there, for at
    // most seven blocks. Bytes short of a block are not processed.
    if constexpr (kCount > 1) ecb<kEncrypt, 1>(keys, in, out);
}

// The counter block is given with its bytes reversed, which puts the counting word where it can be added to.
template <size_t kCount = kInFlight>
[[AES_NI_TARGET]] void ctrFrom(const RoundKeys& keys, __m128i reversedCounter, ByteView in, uint8_t* out) {
    for (; in.size() >= 16 * kCount; in = in.subspan(16 * kCount), out += 16 * kCount) {
        __m128i blocks[kCount];
#pragma GCC unroll 8
        for (__m128i& block : blocks) {
            block = reverseBytes(reversedCounter);
            // Only the lowest lane counts, and it wraps from 0xFFFFFFFF to 0 without a carry into
            // the other twelve bytes.
            reversedCounter = _mm_add_epi32(reversedCounter, _mm_cvtsi32_si128(1));
        }
        applyRounds<true>(keys, blocks);
#pragma GCC unroll 8
        for (size_t i = 0; i < kCount; ++i) store(out + 16 * i, blocks[i] ^ load(&in[16 * i]));
    }
    if constexpr (kCount > 1) ctrFrom<1>(keys, reversedCounter, in, out);
}

[[AES_NI_TARGET]] void ctr32(const RoundKeys& keys, const uint8_t* counter, ByteView in, uint8_t* out) {
    ctrFrom(keys, reverseBytes(load(counter)), in, out);
}

[[AES_NI_TARGET]] void cbcEncrypt(const RoundKeys& keys, uint8_t* chain, ByteView in, uint8_t* out) {
    // Each block needs the ciphertext before it, so only one can be in flight.
    __m128i block[1] = {load(chain)};
    for (size_t offset = 0; offset < in.size(); offset += 16) {
        block[0] ^= load(&in[offset]);
        applyRounds<true>(keys, block);
        store(out + offset, block[0]);
    }
    // Leaves the last ciphertext block for the next call to continue from; with empty input the
    // chain stays as it was.
    store(chain, block[0]);
}

}  // namespace

const Kernel kAesNiKernel = {subWord, ecb<true>, ecb<false>, cbcEncrypt, ctr32};

}  // namespace vantrel::aes

#endif
