// GHASH with carry-less multiplications on 256-bit vectors: a run of sixteen blocks, two to a register, each times its
// own power of H, and one reduction for the run.
#ifdef __x86_64__

#include "crypto/cipher/ghash.h"
#include "crypto/x86_vectors.h"

#define VPCLMUL_256_TARGET gnu::target("pclmul,vpclmulqdq,avx2")

namespace vantrel::ghash {
namespace {

using namespace x86;

[[VPCLMUL_256_TARGET]] inline __m256i load256(const void* bytes) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(bytes));
}

[[VPCLMUL_256_TARGET, gnu::always_inline]] inline __m128i sumOfLanes(__m256i value) {
    return _mm256_castsi256_si128(value) ^ _mm256_extracti128_si256(value, 1);
}

// Divides by x^64 modulo the field polynomial.
[[VPCLMUL_256_TARGET, gnu::always_inline]] inline __m128i reduceStep(__m128i value) {
    const __m128i polynomial = _mm_cvtsi64_si128(static_cast<int64_t>(0xC200000000000000));
    return _mm_shuffle_epi32(value, 0x4E) ^ _mm_clmulepi64_si128(value, polynomial, 0x00);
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
        carried = reduceStep(reduceStep(sumOfLanes(low)) ^ sumOfLanes(middle)) ^ sumOfLanes(high);
    }
    store(&accumulator, carried);
    _mm256_zeroupper();  // the narrow code is plain SSE
    absorbClmul(accumulator, powers, blocks, count);
}

}  // namespace vantrel::ghash

#endif
