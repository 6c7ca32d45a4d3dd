// GHASH with VPCLMULQDQ: a run of sixteen blocks, two to a register on 256-bit vectors and four on 512-bit ones, each
// times its own power of H, and one reduction for the run. What is left after the last run goes to the CLMUL kernel.
#ifdef __x86_64__

#include "crypto/cipher/ghash.h"
#include "crypto/cipher/ghash_x86.h"

#define VPCLMUL_256_TARGET gnu::target("pclmul,vpclmulqdq,avx2")
#define VPCLMUL_512_TARGET gnu::target("pclmul,vpclmulqdq,avx512f,avx512bw")

namespace vantrel::ghash {
namespace {

using namespace x86;

[[VPCLMUL_256_TARGET]] inline __m256i load256(const void* bytes) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(bytes));
}

[[VPCLMUL_256_TARGET, gnu::always_inline]] inline __m128i sumOfLanes(__m256i value) {
    return _mm256_castsi256_si128(value) ^ _mm256_extracti128_si256(value, 1);
}

[[VPCLMUL_512_TARGET, gnu::always_inline]] inline __m128i sumOfLanes(__m512i value) {
    const __m256i half =
        __builtin_shufflevector(value, value, 0, 1, 2, 3) ^ __builtin_shufflevector(value, value, 4, 5, 6, 7);
    return _mm256_castsi256_si128(half) ^ _mm256_extracti128_si256(half, 1);
}

}  // namespace

[[VPCLMUL_256_TARGET]] void absorbClmul256(Element& accumulator, const Powers& powers, const uint8_t* blocks,
                                           size_t count) {
    const __m256i reversing = _mm256_broadcastsi128_si256(reversingShuffle());
    __m128i carried = load(&accumulator);
    for (; count >= kPowerCount; count -= kPowerCount, blocks += 16 * kPowerCount) {
        __m256i low{};
        __m256i middle{};
        __m256i high{};
        // Backwards, so that only the last products wait for the run before.
#pragma GCC unroll 8
        for (int i = kPowerCount - 2; i >= 0; i -= 2) {
            __m256i two = _mm256_shuffle_epi8(load256(blocks + 16 * i), reversing);
            if (i == 0) two ^= _mm256_zextsi128_si256(carried);
            const __m256i power = load256(&powers[i]);
            low ^= _mm256_clmulepi64_epi128(two, power, 0x00);
            middle ^= _mm256_clmulepi64_epi128(two, power, 0x01) ^ _mm256_clmulepi64_epi128(two, power, 0x10);
            high ^= _mm256_clmulepi64_epi128(two, power, 0x11);
        }
        carried = reduce(sumOfLanes(low), sumOfLanes(middle), sumOfLanes(high));
    }
    store(&accumulator, carried);
    _mm256_zeroupper();  // the narrow code is plain SSE
    absorbClmul(accumulator, powers, blocks, count);
}

[[VPCLMUL_512_TARGET]] void absorbWideClmul(Element& accumulator, const Powers& powers, const uint8_t* blocks,
                                            size_t count) {
    __m128i carried = load(&accumulator);
    for (; count >= kPowerCount; count -= kPowerCount, blocks += 16 * kPowerCount) {
        __m512i low{};
        __m512i middle{};
        __m512i high{};
        // Backwards, as above.
#pragma GCC unroll 4
        for (int i = kPowerCount - 4; i >= 0; i -= 4) {
            __m512i four = reverseBytesOfLanes(_mm512_loadu_si512(blocks + 16 * i));
            if (i == 0) four ^= _mm512_inserti32x4(_mm512_setzero_si512(), carried, 0);
            const __m512i power = _mm512_loadu_si512(&powers[i]);
            low ^= _mm512_clmulepi64_epi128(four, power, 0x00);
            middle ^= _mm512_clmulepi64_epi128(four, power, 0x01) ^ _mm512_clmulepi64_epi128(four, power, 0x10);
            high ^= _mm512_clmulepi64_epi128(four, power, 0x11);
        }
        carried = reduce(sumOfLanes(low), sumOfLanes(middle), sumOfLanes(high));
    }
    store(&accumulator, carried);
    _mm256_zeroupper();
    absorbClmul(accumulator, powers, blocks, count);
}

}  // namespace vantrel::ghash

#endif
