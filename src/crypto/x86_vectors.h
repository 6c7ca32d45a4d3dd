// Unaligned loads and stores for the files that use x86 vector instructions.
#pragma once

#include <immintrin.h>

namespace vantrel::x86 {

inline __m128i load(const void* bytes) {
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

inline void store(void* bytes, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(bytes), value);
}

/// The shuffle that reverses 16 bytes.
inline __m128i reversingShuffle() {
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

[[gnu::target("ssse3")]] inline __m128i reverseBytes(__m128i value) {
    return _mm_shuffle_epi8(value, reversingShuffle());
}

/// The value in each of the four 16-byte lanes.
[[gnu::target("avx512f")]] inline __m512i fourTimes(__m128i value) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, value);
}

[[gnu::target("avx512f,avx512bw")]] inline __m512i reverseBytesOfLanes(__m512i value) {
    return _mm512_shuffle_epi8(value, fourTimes(reversingShuffle()));
}

}  // namespace vantrel::x86
