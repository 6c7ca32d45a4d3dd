#include "core/checksum_kernels.h"

#include <algorithm>

#include "platform/cpu_features.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace vantrel::checksums {

#ifdef __x86_64__
namespace {

// x^exponent modulo the CRC polynomial, placed as a carry-less multiplication of reflected values needs it.
consteval int64_t powerOfX(int exponent) {
    uint32_t value = 0x80000000;
    for (int i = 0; i < exponent; ++i) value = crcTimesX(value);
    return int64_t{value} << 1;
}

__m128i load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Moves 16 bytes of the message kBits further on, without changing the CRC, and adds the bytes that stand there.
template <int kBits>
[[gnu::target("pclmul")]] __m128i fold(__m128i value, __m128i onto) {
    const __m128i factors = _mm_set_epi64x(powerOfX(kBits - 32), powerOfX(kBits + 32));
    return _mm_clmulepi64_si128(value, factors, 0x00) ^ _mm_clmulepi64_si128(value, factors, 0x11) ^ onto;
}

[[gnu::target("pclmul")]] uint32_t crc32Clmul(uint32_t crc, ByteView data) {
    constexpr size_t kLanes = 8;
    constexpr size_t kStride = 16 * kLanes;
    if (data.size() < kStride) return crc32Portable(crc, data);

    __m128i lanes[kLanes];
    for (size_t i = 0; i < kLanes; ++i) lanes[i] = load(&data[16 * i]);
    lanes[0] ^= _mm_cvtsi32_si128(static_cast<int>(~crc));
    for (data = data.subspan(kStride); data.size() >= kStride; data = data.subspan(kStride)) {
#pragma GCC unroll 8
        for (size_t i = 0; i < kLanes; ++i) lanes[i] = fold<8 * kStride>(lanes[i], load(&data[16 * i]));
    }
    __m128i folded = lanes[0];
    for (size_t i = 1; i < kLanes; ++i) folded = fold<128>(folded, lanes[i]);
    for (; data.size() >= 16; data = data.subspan(16)) folded = fold<128>(folded, load(data.data()));

    uint8_t remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), folded);
    return crc32Portable(crc32Portable(0xFFFFFFFF, remainder), data);
}

[[gnu::target("avx2")]] uint64_t sumOfLanes(__m256i vector) {
    uint32_t lanes[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), vector);
    uint64_t sum = 0;
    for (const uint32_t lane : lanes) sum += lane;
    return sum;
}

[[gnu::target("avx2")]] uint32_t adler32Avx2(uint32_t adler, ByteView data) {
    constexpr size_t kStride = 32;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_set_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                            22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    while (data.size() >= kStride) {
        const size_t run = std::min(data.size(), kAdlerRun) / kStride * kStride;
        __m256i sums = zero;
        __m256i earlierSums = zero;
        __m256i weighted = zero;
        for (size_t offset = 0; offset < run; offset += kStride) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&data[offset]));
            earlierSums = _mm256_add_epi32(earlierSums, sums);
            sums = _mm256_add_epi32(sums, _mm256_sad_epu8(bytes, zero));
            const __m256i pairs = _mm256_maddubs_epi16(bytes, weights);
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
        }
        const uint64_t start = adler & 0xFFFF;
        const uint64_t sum = start + sumOfLanes(sums);
        const uint64_t sumOfSums =
            (adler >> 16) + start * run + kStride * sumOfLanes(earlierSums) + sumOfLanes(weighted);
        adler = static_cast<uint32_t>((sumOfSums % kAdlerModulus) << 16 | (sum % kAdlerModulus));
        data = data.subspan(run);
    }
    return adler32Portable(adler, data);
}

}  // namespace
#endif

std::vector<Kernel> crc32Kernels() {
    std::vector<Kernel> kernels{crc32Portable};
#ifdef __x86_64__
    if (cpuFeatures().pclmul) kernels.push_back(crc32Clmul);
#endif
    return kernels;
}

std::vector<Kernel> adler32Kernels() {
    std::vector<Kernel> kernels{adler32Portable};
#ifdef __x86_64__
    if (cpuFeatures().avx2) kernels.push_back(adler32Avx2);
#endif
    return kernels;
}

}  // namespace vantrel::checksums
