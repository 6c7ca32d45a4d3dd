#include "crypto/hash/poly1305_kernels.h"

#include "platform/cpu_features.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace vantrel::poly1305 {
namespace {

// 2^128, in the last limb.
constexpr uint64_t kWholeBlockBit = uint64_t{1} << 40;
// 2^132 modulo the prime: what a product of limbs is worth when it passes the last limb.
constexpr uint64_t kWrap = 20;

[[gnu::always_inline]] inline Limbs multiply(const Limbs& a, const Limbs& b) {
    const uint64_t wrapped1 = kWrap * b[1];
    const uint64_t wrapped2 = kWrap * b[2];
    const Wide d0 = Wide{a[0]} * b[0] + Wide{a[1]} * wrapped2 + Wide{a[2]} * wrapped1;
    const Wide d1 = Wide{a[0]} * b[1] + Wide{a[1]} * b[0] + Wide{a[2]} * wrapped2 + static_cast<uint64_t>(d0 >> 44);
    const Wide d2 = Wide{a[0]} * b[2] + Wide{a[1]} * b[1] + Wide{a[2]} * b[0] + static_cast<uint64_t>(d1 >> 44);
    const uint64_t low = (static_cast<uint64_t>(d0) & kLow44) + 5 * static_cast<uint64_t>(d2 >> 42);
    return {low & kLow44, (static_cast<uint64_t>(d1) & kLow44) + (low >> 44), static_cast<uint64_t>(d2) & kLow42};
}

void absorbPortable(Limbs& accumulator, const Limbs& r, const uint8_t* blocks, size_t count) {
    Limbs value = accumulator;
    for (; count > 0; --count, blocks += 16) absorbBlock(value, r, blocks, kWholeBlockBit);
    accumulator = value;
}

// Four blocks at a time, as h = (h + m1) r^4 + m2 r^3 + m3 r^2 + m4 r: the four products do not wait for each other.
void absorbFourWays(Limbs& accumulator, const Limbs& r, const uint8_t* blocks, size_t count) {
    const Limbs r2 = multiply(r, r);
    const Limbs r3 = multiply(r2, r);
    const Limbs r4 = multiply(r3, r);
    Limbs value = accumulator;
    for (; count >= 4; count -= 4, blocks += 64) {
        Limbs terms[4];
        const Limbs* const powers[4] = {&r4, &r3, &r2, &r};
#pragma GCC unroll 4
        for (size_t i = 0; i < 4; ++i) {
            Limbs block = toLimbs(loadLe64(blocks + 16 * i), loadLe64(blocks + 16 * i + 8));
            block[2] += kWholeBlockBit;
            if (i == 0) {
                for (size_t limb = 0; limb < 3; ++limb) block[limb] += value[limb];
            }
            terms[i] = multiply(block, *powers[i]);
        }
        for (size_t limb = 0; limb < 3; ++limb) {
            value[limb] = terms[0][limb] + terms[1][limb] + terms[2][limb] + terms[3][limb];
        }
    }
    for (; count > 0; --count, blocks += 16) absorbBlock(value, r, blocks, kWholeBlockBit);
    accumulator = value;
}

#ifdef __x86_64__
#define IFMA_TARGET gnu::target("avx512f,avx512ifma")

constexpr size_t kLanes = 8;
using Lanes [[gnu::vector_size(8 * kLanes)]] = uint64_t;

// Eight numbers side by side.
struct LaneLimbs {
    Lanes limb[3];
};

// A sum of products, split at bit 52.
struct ProductSum {
    Lanes low{};
    Lanes high{};

    [[IFMA_TARGET]] void add(const Lanes& a, const Lanes& b) {
        low = Lanes(_mm512_madd52lo_epu64(__m512i(low), __m512i(a), __m512i(b)));
        high = Lanes(_mm512_madd52hi_epu64(__m512i(high), __m512i(a), __m512i(b)));
    }
};

[[IFMA_TARGET, gnu::always_inline]] inline void multiplyLanes(LaneLimbs& value, const LaneLimbs& factor) {
    ProductSum sums[3];
#pragma GCC unroll 3
    for (size_t i = 0; i < 3; ++i) {
#pragma GCC unroll 3
        for (size_t j = 0; j < 3; ++j) {
            sums[(i + j) % 3].add(value.limb[i], i + j < 3 ? factor.limb[j] : kWrap * factor.limb[j]);
        }
    }
    const Lanes d0 = sums[0].low + (sums[2].high << 10) + (sums[2].high << 12);  // 2^140 is 5 * 2^10
    const Lanes d1 = sums[1].low + (sums[0].high << 8);
    const Lanes d2 = sums[2].low + (sums[1].high << 8);
    value.limb[0] = (d0 & kLow44) + 5 * (d2 >> 42);
    value.limb[1] = (d1 & kLow44) + (d0 >> 44);
    value.limb[2] = (d2 & kLow42) + (d1 >> 44);
}

[[IFMA_TARGET, gnu::always_inline]] inline void addBlocks(LaneLimbs& value, const uint8_t* blocks) {
    const Lanes first = Lanes(_mm512_loadu_si512(blocks));
    const Lanes second = Lanes(_mm512_loadu_si512(blocks + sizeof first));
    const Lanes low = __builtin_shufflevector(first, second, 0, 2, 4, 6, 8, 10, 12, 14);
    const Lanes high = __builtin_shufflevector(first, second, 1, 3, 5, 7, 9, 11, 13, 15);
    value.limb[0] += low & kLow44;
    value.limb[1] += (low >> 44 | high << 20) & kLow44;
    value.limb[2] += high >> 24 | kWholeBlockBit;
}

// Lane i takes every eighth block, stepping by r^8; at the end it owes r^(8 - i).
[[IFMA_TARGET]] void absorbIfma(Limbs& accumulator, const Limbs& r, const uint8_t* blocks, size_t count) {
    if (count < 3 * kLanes) return absorbPortable(accumulator, r, blocks, count);
    LaneLimbs owed{};
    Limbs power = r;
    for (size_t lane = kLanes; lane-- > 0; power = multiply(power, r)) {
        for (size_t i = 0; i < 3; ++i) owed.limb[i][lane] = power[i];
    }
    LaneLimbs stride;
    LaneLimbs value;
    for (size_t i = 0; i < 3; ++i) {
        stride.limb[i] = Lanes{} + owed.limb[i][0];
        value.limb[i] = Lanes{accumulator[i]};
    }
    for (; count >= 2 * kLanes; count -= kLanes, blocks += 16 * kLanes) {
        addBlocks(value, blocks);
        multiplyLanes(value, stride);
    }
    addBlocks(value, blocks);
    multiplyLanes(value, owed);
    accumulator = {};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t lane = 0; lane < kLanes; ++lane) accumulator[i] += value.limb[i][lane];
    }
    absorbPortable(accumulator, r, blocks + 16 * kLanes, count - kLanes);
}
#endif

}  // namespace

void absorbBlock(Limbs& accumulator, const Limbs& r, const uint8_t* block, uint64_t topBit) {
    const Limbs added = toLimbs(loadLe64(block), loadLe64(block + 8));
    accumulator =
        multiply({accumulator[0] + added[0], accumulator[1] + added[1], accumulator[2] + added[2] + topBit}, r);
}

std::vector<Kernel> kernels() {
    std::vector<Kernel> available{absorbPortable, absorbFourWays};
#ifdef __x86_64__
    if (cpuFeatures().avx512Ifma) available.push_back(absorbIfma);
#endif
    return available;
}

Kernel fastestKernel() {
    static const Kernel kernel = kernels().back();
    return kernel;
}

}  // namespace vantrel::poly1305
