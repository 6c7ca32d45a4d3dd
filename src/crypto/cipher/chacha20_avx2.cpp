// ChaCha20 on eight blocks at once with AVX2, one vector for each word of the eight. Beside Poly1305 the vector unit
// makes the key stream while the integer unit absorbs the ciphertext, so that the two cost little more than the
// cipher alone.
#ifdef __x86_64__

#include "crypto/cipher/block_cipher.h"
#include "crypto/cipher/chacha20_poly1305_kernels.h"
#include "crypto/x86_vectors.h"

#define AVX2_TARGET gnu::target("avx2,bmi2")

namespace vantrel::chacha_poly {
namespace {

constexpr size_t kLanes = 8;
constexpr size_t kCounterWord = 12;
constexpr size_t kMacBlock = 16;
static_assert(kChunkSize == kLanes * ChaCha20::kBlockSize);

using Words = __m256i[16];

template <int kBits>
[[AVX2_TARGET, gnu::always_inline]] inline __m256i rotateLeft(__m256i x) {
    // Whole bytes move with one shuffle.
    if constexpr (kBits == 16) {
        return _mm256_shuffle_epi8(
            x, _mm256_broadcastsi128_si256(_mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2)));
    } else if constexpr (kBits == 8) {
        return _mm256_shuffle_epi8(
            x, _mm256_broadcastsi128_si256(_mm_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3)));
    } else {
        return _mm256_slli_epi32(x, kBits) | _mm256_srli_epi32(x, 32 - kBits);
    }
}

// One step of the four quarter rounds of RFC 8439 section 2.1, side by side: the columns, or with kSlant 1 the
// diagonals.
template <size_t kSlant, int kBits>
[[AVX2_TARGET, gnu::always_inline]] inline void step(Words& x, size_t sum, size_t addend, size_t rotated) {
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
        __m256i& s = x[4 * sum + (i + sum * kSlant) % 4];
        __m256i& r = x[4 * rotated + (i + rotated * kSlant) % 4];
        s = _mm256_add_epi32(s, x[4 * addend + (i + addend * kSlant) % 4]);
        r = rotateLeft<kBits>(r ^ s);
    }
}

template <size_t kSlant>
[[AVX2_TARGET, gnu::always_inline]] inline void halfRound(Words& x) {
    step<kSlant, 16>(x, 0, 1, 3);
    step<kSlant, 12>(x, 2, 3, 1);
    step<kSlant, 8>(x, 0, 1, 3);
    step<kSlant, 7>(x, 2, 3, 1);
}

// Eight vectors that each hold one word of the eight blocks become eight that each hold those words of one block.
[[AVX2_TARGET, gnu::always_inline]] inline void transpose(__m256i* x) {
    __m256i pairs[8];
    __m256i quads[8];
#pragma GCC unroll 4
    for (size_t i = 0; i < 8; i += 2) {
        pairs[i] = _mm256_unpacklo_epi32(x[i], x[i + 1]);
        pairs[i + 1] = _mm256_unpackhi_epi32(x[i], x[i + 1]);
    }
#pragma GCC unroll 2
    for (size_t i = 0; i < 8; i += 4) {
        quads[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
        quads[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
        quads[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
        quads[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
    }
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
        x[i] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x20);
        x[i + 4] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x31);
    }
}

// The words of the eight blocks that start at the state's counter, whose carry goes into the next word.
[[AVX2_TARGET, gnu::always_inline]] inline void startingWords(const ChaCha20::State& state, Words& start) {
#pragma GCC unroll 16
    for (size_t i = 0; i < 16; ++i) start[i] = _mm256_set1_epi32(static_cast<int>(state[i]));
    const __m256i counters = _mm256_add_epi32(start[kCounterWord], _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i signBit = _mm256_set1_epi32(INT32_MIN);
    const __m256i wrapped = _mm256_cmpgt_epi32(start[kCounterWord] ^ signBit, counters ^ signBit);
    start[kCounterWord] = counters;
    start[kCounterWord + 1] = _mm256_sub_epi32(start[kCounterWord + 1], wrapped);
}

void advance(ChaCha20::State& state, size_t blocks) {
    const uint32_t before = state[kCounterWord];
    state[kCounterWord] += static_cast<uint32_t>(blocks);
    if (state[kCounterWord] < before) ++state[kCounterWord + 1];
}

// Poly1305 in two 64-bit limbs and a small third, h0 + h1 2^64 + h2 2^128, whose products MULX forms.
struct Authenticator {
    using Wide = __uint128_t;

    uint64_t h0, h1, h2;
    uint64_t r0, r1;
    uint64_t wrappedR1;  // r1 * 5 / 4: what r1 2^64 is worth at 2^128, past 2^130

    Authenticator(poly1305::Limbs value, const poly1305::Limbs& r) {
        // Limbs within their widths, and the value below 2^130 + 5 * 2^44.
        value[1] += value[0] >> 44;
        value[0] &= poly1305::kLow44;
        value[2] += value[1] >> 44;
        value[1] &= poly1305::kLow44;
        value[0] += 5 * (value[2] >> 42);
        value[2] &= poly1305::kLow42;
        value[1] += value[0] >> 44;
        value[0] &= poly1305::kLow44;
        value[2] += value[1] >> 44;
        value[1] &= poly1305::kLow44;
        h0 = value[0] | value[1] << 44;
        h1 = value[1] >> 20 | value[2] << 24;
        h2 = value[2] >> 40;
        r0 = r[0] | r[1] << 44;
        r1 = r[1] >> 20 | r[2] << 24;
        wrappedR1 = r1 + (r1 >> 2);  // the clamping left r1 a multiple of 4
    }

    poly1305::Limbs limbs() const {
        return {h0 & poly1305::kLow44, (h0 >> 44 | h1 << 20) & poly1305::kLow44, h1 >> 24 | h2 << 40};
    }

    void wipe() { secureWipe(this, sizeof *this); }

    // h = (h + block + 2^128) r. On entry h2 is at most 4, which bounds every product below. Written out, since
    // compilers keep these 128-bit sums in memory.
    [[gnu::always_inline]] void absorb(const uint8_t* block) {
        uint64_t low0, high0, low1, high1, top, term;
        asm(R"(
            add (%[block]), %[h0]
            adc 8(%[block]), %[h1]
            adc $1, %[h2]
            mov %[r0], %%rdx
            mulx %[h0], %[low0], %[high0]
            mulx %[h1], %[low1], %[high1]
            imul %[h2], %%rdx
            mov %%rdx, %[top]
            mov %[wrappedR1], %%rdx
            mulx %[h1], %[h1], %[term]
            add %[h1], %[low0]
            adc %[term], %[high0]
            imul %[h2], %%rdx
            add %%rdx, %[low1]
            adc $0, %[high1]
            mov %[r1], %%rdx
            mulx %[h0], %[h0], %[term]
            add %[h0], %[low1]
            adc %[term], %[high1]
            add %[high0], %[low1]
            adc %[high1], %[top]
            mov %[top], %[h2]
            and $3, %[h2]
            mov %[top], %[term]
            shr $2, %[top]
            and $-4, %[term]
            add %[top], %[term]
            add %[term], %[low0]
            adc $0, %[low1]
            adc $0, %[h2]
            mov %[low0], %[h0]
            mov %[low1], %[h1])"
            : [h0] "+&r"(h0), [h1] "+&r"(h1), [h2] "+&r"(h2), [low0] "=&r"(low0), [high0] "=&r"(high0),
              [low1] "=&r"(low1), [high1] "=&r"(high1), [top] "=&r"(top), [term] "=&r"(term)
            : [block] "r"(block), "m"(*reinterpret_cast<const uint8_t(*)[kMacBlock]>(block)), [r0] "m"(r0),
              [r1] "m"(r1), [wrappedR1] "m"(wrappedR1)
            : "rdx", "cc");
    }
};

// Eight blocks of key stream, XORed into `in`. Where `macBlocks` is given, its 32 blocks are absorbed between the
// rounds.
template <bool kAuthenticate>
[[AVX2_TARGET, gnu::always_inline]] inline void processChunk(const ChaCha20::State& state, const uint8_t* in,
                                                             uint8_t* out, Authenticator& mac,
                                                             const uint8_t* macBlocks) {
    Words start;
    startingWords(state, start);
    Words x;
#pragma GCC unroll 16
    for (size_t i = 0; i < 16; ++i) x[i] = start[i];
    constexpr size_t kMacBlocksPerRound = 3;
    for (int round = 0; round < 20; round += 2) {
        halfRound<0>(x);
        halfRound<1>(x);
        if constexpr (kAuthenticate) {
#pragma GCC unroll 3
            for (size_t i = 0; i < kMacBlocksPerRound; ++i, macBlocks += kMacBlock) mac.absorb(macBlocks);
        }
    }
    if constexpr (kAuthenticate) {
        constexpr size_t kLeft = kChunkSize / kMacBlock - 10 * kMacBlocksPerRound;
#pragma GCC unroll 2
        for (size_t i = 0; i < kLeft; ++i, macBlocks += kMacBlock) mac.absorb(macBlocks);
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < 16; ++i) x[i] = _mm256_add_epi32(x[i], start[i]);
    transpose(x);
    transpose(x + 8);
#pragma GCC unroll 8
    for (size_t block = 0; block < kLanes; ++block) {
        const size_t at = block * ChaCha20::kBlockSize;
        for (size_t half = 0; half < 2; ++half) {
            const size_t offset = at + 32 * half;
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + offset));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + offset), data ^ x[block + 8 * half]);
        }
    }
}

}  // namespace

[[AVX2_TARGET]] size_t processAvx2(ChaCha20::State& state, poly1305::Limbs& accumulator, const poly1305::Limbs& r,
                                   ByteView in, uint8_t* out, bool encrypting) {
    const size_t chunks = in.size() / kChunkSize;
    if (chunks == 0) return 0;
    Authenticator mac(accumulator, r);
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        const size_t offset = chunk * kChunkSize;
        // A chunk's own ciphertext is ready only at its end, so encryption absorbs that of the chunk before.
        if (encrypting && chunk == 0) {
            processChunk<false>(state, in.data(), out, mac, nullptr);
        } else {
            processChunk<true>(state, &in[offset], out + offset, mac,
                               encrypting ? out + offset - kChunkSize : &in[offset]);
        }
        advance(state, kLanes);
    }
    if (encrypting) {
        const uint8_t* last = out + (chunks - 1) * kChunkSize;
        for (size_t i = 0; i < kChunkSize; i += kMacBlock) mac.absorb(last + i);
    }
    accumulator = mac.limbs();
    mac.wipe();
    _mm256_zeroupper();
    return chunks * kChunkSize;
}

[[AVX2_TARGET]] void keyStreamAvx2(ChaCha20::State& state, ByteView in, uint8_t* out) {
    Authenticator unused({}, {});
    size_t offset = 0;
    for (; in.size() - offset >= kChunkSize; offset += kChunkSize) {
        processChunk<false>(state, &in[offset], out + offset, unused, nullptr);
        advance(state, kLanes);
    }
    if (offset < in.size()) {
        alignas(32) uint8_t keyStream[kChunkSize] = {};
        processChunk<false>(state, keyStream, keyStream, unused, nullptr);
        xorBytes(in.subspan(offset), keyStream, out + offset);
        secureWipe(keyStream, sizeof keyStream);
        advance(state, (in.size() - offset + ChaCha20::kBlockSize - 1) / ChaCha20::kBlockSize);
    }
    _mm256_zeroupper();
}

}  // namespace vantrel::chacha_poly

#endif
