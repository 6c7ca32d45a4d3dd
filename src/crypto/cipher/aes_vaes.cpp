// AES with VAES, eight registers in flight: sixteen blocks on 256-bit vectors, thirty-two on 512-bit ones. What is
// left after the last group goes to the AES-NI kernel.
#ifdef __x86_64__

#include "crypto/cipher/aes_kernels.h"
#include "crypto/x86_vectors.h"

#define VAES_256_TARGET gnu::target("aes,vaes,avx2")
#define VAES_512_TARGET gnu::target("aes,vaes,avx512f,avx512bw")

namespace vantrel::aes {
namespace {

using namespace x86;

constexpr size_t kInFlight = 8;
// 256 bytes here and 512 in the wide form. Shorter inputs skip the vector loops and go wholly to
// the AES-NI kernel.
constexpr size_t kStride = kInFlight * sizeof(__m256i);
constexpr size_t kWideStride = kInFlight * sizeof(__m512i);

// A chain has one block in flight, which AES-NI does as fast. These read the other kernel when called, so that the
// tables need no initialising at run time.
uint32_t subWord(uint32_t word) {
    return kAesNiKernel.subWord(word);
}

void cbcEncrypt(const RoundKeys& keys, uint8_t* chain, ByteView in, uint8_t* out) {
    kAesNiKernel.cbcEncrypt(keys, chain, in, out);
}

// The blocks after the last group, with the counting word moved past the blocks done.
void ctrRest(const RoundKeys& keys, const uint8_t* counter, uint32_t blocksDone, ByteView in, uint8_t* out) {
    uint8_t next[16];
    std::memcpy(next, counter, 12);
    // The sum wraps modulo 2^32, just as the vector additions do, and the first twelve bytes stay
    // as they are. With 0xFFFFFFFF and 16 blocks done, the next word is 0x0000000F.
    storeBe32(next + 12, loadBe32(counter + 12) + blocksDone);
    kAesNiKernel.ctr32(keys, next, in, out);
}

uint32_t blocksInGroups(ByteView in, size_t stride) {
    // Whole groups only: 600 bytes at a stride of 256 make two groups, so 32 blocks. Dropping the
    // high bits of a huge count does no harm, because the counting word wraps at the same 2^32.
    return static_cast<uint32_t>(in.size() / stride * (stride / 16));
}

[[VAES_256_TARGET]] inline __m256i load256(const void* bytes) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(bytes));
}

[[VAES_256_TARGET]] inline void store256(void* bytes, __m256i value) {
    _mm256_storeu_si256(static_cast<__m256i*>(bytes), value);
}

// The vector AES instructions treat each 128-bit lane as a separate block, so every lane needs its
// own copy of the round key.
[[VAES_256_TARGET]] inline __m256i roundKeyTwice(const RoundKeys& keys, int round) {
    return _mm256_broadcastsi128_si256(load(&keys.words[4 * round]));
}

template <bool kEncrypt>
[[VAES_256_TARGET, gnu::always_inline]] inline void applyRounds(const RoundKeys& keys, __m256i (&groups)[kInFlight]) {
#pragma GCC unroll 8
    for (__m256i& two : groups) two ^= roundKeyTwice(keys, 0);
    for (int round = 1; round < keys.rounds; ++round) {
        const __m256i key = roundKeyTwice(keys, round);
#pragma GCC unroll 8
        // As in the AES-NI code, decryption expects the keys whose inner rounds have been through
        // unmixColumn.
        for (__m256i& two : groups) two = kEncrypt ? _mm256_aesenc_epi128(two, key) : _mm256_aesdec_epi128(two, key);
    }
    const __m256i key = roundKeyTwice(keys, keys.rounds);
#pragma GCC unroll 8
    for (__m256i& two : groups) {
        // The closing instructions leave out the column mixing, so the last key must stay outside
        // the loop.
        two = kEncrypt ? _mm256_aesenclast_epi128(two, key) : _mm256_aesdeclast_epi128(two, key);
    }
}

template <bool kEncrypt>
[[VAES_256_TARGET]] void ecb(const RoundKeys& keys, ByteView in, uint8_t* out) {
    // All sixteen blocks are loaded before the first is stored, which allows work in place.
    for (; in.size() >= kStride; in = in.subspan(kStride), out += kStride) {
        __m256i groups[kInFlight];
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i) groups[i] = load256(&in[32 * i]);
        applyRounds<kEncrypt>(keys, groups);
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i) store256(out + 32 * i, groups[i]);
    }
    _mm256_zeroupper();  // the AES-NI code is plain SSE
    (kEncrypt ? kAesNiKernel.encrypt : kAesNiKernel.decrypt)(keys, in, out);
}

// The counting word is the last four bytes, big-endian; the byte-reversed block has it in the lowest lane.
[[VAES_256_TARGET]] void ctr32(const RoundKeys& keys, const uint8_t* counter, ByteView in, uint8_t* out) {
    const __m256i reversing = _mm256_broadcastsi128_si256(reversingShuffle());
    // Each register holds two consecutive counters, so both halves move on by two. The arguments
    // run from the highest lane to the lowest, which puts each 2 in the lowest lane of its half.
    const __m256i step = _mm256_set_epi32(0, 0, 0, 2, 0, 0, 0, 2);
    // The upper half starts one ahead, as it is stored at the higher address and so is the later
    // block: the registers hold counters 0 and 1, then 2 and 3.
    __m256i counters = _mm256_add_epi32(_mm256_broadcastsi128_si256(reverseBytes(load(counter))),
                                        _mm256_set_epi32(0, 0, 0, 1, 0, 0, 0, 0));
    // Has to be counted before the loop, which shortens the input as it goes.
    const uint32_t blocksDone = blocksInGroups(in, kStride);
    for (; in.size() >= kStride; in = in.subspan(kStride), out += kStride) {
        __m256i groups[kInFlight];
#pragma GCC unroll 8
        for (__m256i& two : groups) {
            // The counters stay byte-reversed for the additions; only the copy to be encrypted is
            // put back in block order.
            two = _mm256_shuffle_epi8(counters, reversing);
            counters = _mm256_add_epi32(counters, step);
        }
        applyRounds<true>(keys, groups);
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i) store256(out + 32 * i, groups[i] ^ load256(&in[32 * i]));
    }
    _mm256_zeroupper();
    // The remainder starts again from the caller's counter and the block count, not from the
    // vector counters.
    ctrRest(keys, counter, blocksDone, in, out);
}

[[VAES_512_TARGET]] inline __m512i roundKeyFourTimes(const RoundKeys& keys, int round) {
    return fourTimes(load(&keys.words[4 * round]));
}

template <bool kEncrypt>
[[VAES_512_TARGET, gnu::always_inline]] inline void applyWideRounds(const RoundKeys& keys,
                                                                    __m512i (&groups)[kInFlight]) {
#pragma GCC unroll 8
    for (__m512i& four : groups) four ^= roundKeyFourTimes(keys, 0);
    for (int round = 1; round < keys.rounds; ++round) {
        const __m512i key = roundKeyFourTimes(keys, round);
#pragma GCC unroll 8
        for (__m512i& four : groups)
            four = kEncrypt ? _mm512_aesenc_epi128(four, key) : _mm512_aesdec_epi128(four, key);
    }
    const __m512i key = roundKeyFourTimes(keys, keys.rounds);
#pragma GCC unroll 8
    for (__m512i& four : groups) {
        four = kEncrypt ? _mm512_aesenclast_epi128(four, key) : _mm512_aesdeclast_epi128(four, key);
    }
}

template <bool kEncrypt>
[[VAES_512_TARGET]] void wideEcb(const RoundKeys& keys, ByteView in, uint8_t* out) {
    for (; in.size() >= kWideStride; in = in.subspan(kWideStride), out += kWideStride) {
        __m512i groups[kInFlight];
#pragma GCC unroll 8
        // Unaligned loads and stores are used throughout, so the buffers need no particular
        // alignment.
        for (size_t i = 0; i < kInFlight; ++i) groups[i] = _mm512_loadu_si512(&in[64 * i]);
        applyWideRounds<kEncrypt>(keys, groups);
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i) _mm512_storeu_si512(out + 64 * i, groups[i]);
    }
    // Clears the upper register halves before the SSE code, which could otherwise run slower after
    // wide vector code.
    _mm256_zeroupper();
    (kEncrypt ? kAesNiKernel.encrypt : kAesNiKernel.decrypt)(keys, in, out);
}

[[VAES_512_TARGET]] void wideCtr32(const RoundKeys& keys, const uint8_t* counter, ByteView in, uint8_t* out) {
    // Taken before the loop for the same reason as in ctr32.
    const uint32_t blocksDone = blocksInGroups(in, kWideStride);
    // The four lanes start at offsets 0, 1, 2 and 3, lowest lane first. Each offset sits in the
    // low word of its lane, so a wrap does not carry into the rest of the block.
    __m512i counters =
        _mm512_add_epi32(fourTimes(reverseBytes(load(counter))), _mm512_set_epi64(0, 3, 0, 2, 0, 1, 0, 0));
    for (; in.size() >= kWideStride; in = in.subspan(kWideStride), out += kWideStride) {
        __m512i groups[kInFlight];
#pragma GCC unroll 8
        for (__m512i& four : groups) {
            four = reverseBytesOfLanes(counters);
            // Four blocks per register, so each lane moves on by four: after 0 to 3 come 4 to 7.
            counters = _mm512_add_epi32(counters, fourTimes(_mm_cvtsi32_si128(4)));
        }
        applyWideRounds<true>(keys, groups);
#pragma GCC unroll 8
        for (size_t i = 0; i < kInFlight; ++i)
            _mm512_storeu_si512(out + 64 * i, groups[i] ^ _mm512_loadu_si512(&in[64 * i]));
    }
    _mm256_zeroupper();
    // Up to 31 blocks can remain; they go straight to AES-NI, not through the 256-bit loop.
    ctrRest(keys, counter, blocksDone, in, out);
}

}  // namespace

const Kernel kVaes256Kernel = {subWord, ecb<true>, ecb<false>, cbcEncrypt, ctr32};
// Only the ECB and counter functions differ from the 256-bit kernel; the key schedule and chaining
// are the same AES-NI calls.
const Kernel kVaesKernel = {subWord, wideEcb<true>, wideEcb<false>, cbcEncrypt, wideCtr32};

}  // namespace vantrel::aes

#endif
