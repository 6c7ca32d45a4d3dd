// GHASH with the x86 carry-less multiplications.
#ifdef __x86_64__

#include "crypto/cipher/ghash.h"
#include "crypto/x86_vectors.h"

#define CLMUL_TARGET gnu::target("pclmul,ssse3")
#define WIDE_CLMUL_TARGET gnu::target("pclmul,vpclmulqdq,avx512f,avx512bw")

namespace vantrel::ghash {
namespace {

using namespace x86;

// Divides by x^64 modulo the field polynomial.
[[CLMUL_TARGET, gnu::always_inline]] inline __m128i reduceStep(__m128i value) {
    const __m128i polynomial = _mm_cvtsi64_si128(static_cast<int64_t>(0xC200000000000000));
    return _mm_shuffle_epi32(value, 0x4E) ^ _mm_clmulepi64_si128(value, polynomial, 0x00);
}

[[WIDE_CLMUL_TARGET, gnu::always_inline]] inline __m128i sumOfLanes(__m512i value) {
    const __m256i half =
        __builtin_shufflevector(value, value, 0, 1, 2, 3) ^ __builtin_shufflevector(value, value, 4, 5, 6, 7);
    return _mm256_castsi256_si128(half) ^ _mm256_extracti128_si256(half, 1);
}

}  // namespace

[[CLMUL_TARGET]] void absorbClmul(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count) {
    __m128i carried = load(&accumulator);
    while (count > 0) {
        const size_t run = std::min(count, kPowerCount);
        __m128i low{};
        __m128i middle{};
        __m128i high{};
        for (size_t i = kPowerCount - run; i < kPowerCount; ++i, blocks += 16) {
            const __m128i block = reverseBytes(load(blocks)) ^ carried;
            const __m128i power = load(&powers[i]);
            low ^= _mm_clmulepi64_si128(block, power, 0x00);
            middle ^= _mm_clmulepi64_si128(block, power, 0x01) ^ _mm_clmulepi64_si128(block, power, 0x10);
            high ^= _mm_clmulepi64_si128(block, power, 0x11);
            carried = _mm_setzero_si128();
        }
        carried = reduceStep(reduceStep(low) ^ middle) ^ high;
        count -= run;
    }
    store(&accumulator, carried);
}

[[WIDE_CLMUL_TARGET]] void absorbWideClmul(Element& accumulator, const Powers& powers, const uint8_t* blocks,
                                           size_t count) {
    __m128i carried = load(&accumulator);
    for (; count >= kPowerCount; count -= kPowerCount, blocks += 16 * kPowerCount) {
        __m512i low{};
        __m512i middle{};
        __m512i high{};
        // Backwards, so that only the last products wait for the run before.
#pragma GCC unroll 4
        for (int i = kPowerCount - 4; i >= 0; i -= 4) {
            __m512i four = reverseBytesOfLanes(_mm512_loadu_si512(blocks + 16 * i));
            if (i == 0) four ^= _mm512_inserti32x4(_mm512_setzero_si512(), carried, 0);
            const __m512i power = _mm512_loadu_si512(&powers[i]);
            low ^= _mm512_clmulepi64_epi128(four, power, 0x00);
            middle ^= _mm512_clmulepi64_epi128(four, power, 0x01) ^ _mm512_clmulepi64_epi128(four, power, 0x10);
            high ^= _mm512_clmulepi64_epi128(four, power, 0x11);
        }
        carried = reduceStep(reduceStep(sumOfLanes(low)) ^ sumOfLanes(middle)) ^ sumOfLanes(high);
    }
    store(&accumulator, carried);
    _mm256_zeroupper();  // the narrow code is plain SSE
    absorbClmul(accumulator, powers, blocks, count);
}

}  // namespace vantrel::ghash

#endif
