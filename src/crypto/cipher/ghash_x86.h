// What the x86 GHASH kernels share. Only they include this.
#pragma once

#include "crypto/x86_vectors.h"

namespace vantrel::ghash {

// Divides by x^64 modulo the field polynomial.
[[gnu::target("pclmul"), gnu::always_inline]] inline __m128i reduceStep(__m128i value) {
    const __m128i polynomial = _mm_cvtsi64_si128(static_cast<int64_t>(0xC200000000000000));
    return _mm_shuffle_epi32(value, 0x4E) ^ _mm_clmulepi64_si128(value, polynomial, 0x00);
}

/// The sum of products whose low, middle and high parts are given, reduced modulo the field polynomial.
[[gnu::target("pclmul"), gnu::always_inline]] inline __m128i reduce(__m128i low, __m128i middle, __m128i high) {
    return reduceStep(reduceStep(low) ^ middle) ^ high;
}

}  // namespace vantrel::ghash
