/*
 * Evaluates the Poly1305 polynomial over whole blocks, with several interchangeable kernels that
 * differ in how many blocks they process side by side. Each kernel takes the accumulator, adds
 * blocks and multiplies by powers of r, and leaves a partly reduced accumulator that another
 * kernel can continue from. The vector kernels spread the blocks over lanes, merge the lanes at
 * the end and pass the leftover blocks to a scalar kernel. Callers get a kernel from a list built
 * from the CPU features found at run time.
 */
#include "crypto/hash/poly1305_kernels.h"

#include <cstring>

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

// Schoolbook product modulo 2^130 - 5. Limb products of weight 2^132 and up fold back times 20,
// and the bits of d2 from 2^130 up fold back times 5. The result is congruent but not fully
// reduced, and its middle limb may run slightly past 44 bits, which the next multiply accepts.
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
            // The accumulator joins the first block alone, since that pair takes the highest
            // power, r^4.
            if (i == 0) {
                for (size_t limb = 0; limb < 3; ++limb) block[limb] += value[limb];
            }
            terms[i] = multiply(block, *powers[i]);
        }
        // The sum grows each limb by about two bits. No carry is needed, because multiply has
        // ample room in its 128-bit sums.
        for (size_t limb = 0; limb < 3; ++limb) {
            value[limb] = terms[0][limb] + terms[1][limb] + terms[2][limb] + terms[3][limb];
        }
    }
    for (; count > 0; --count, blocks += 16) absorbBlock(value, r, blocks, kWholeBlockBit);
    accumulator = value;
}

#ifdef __x86_64__
// Four lanes of five 26-bit limbs, whose products vpmuludq forms four at a time.
#define AVX2_TARGET gnu::target("avx2")

constexpr size_t kAvx2Lanes = 4;
constexpr uint64_t kLow26 = (uint64_t{1} << 26) - 1;
using Lanes4 [[gnu::vector_size(8 * kAvx2Lanes)]] = uint64_t;

// Five limbs of 26 bits make exactly 130, so a carry out of the last one returns to the first
// times 5.
struct Narrow {
    uint64_t limb[5];
};

struct NarrowLanes {
    Lanes4 limb[5];
    Lanes4 timesFive[5];  // the factors that wrap past 2^130
};

// Exactly 26 bits a limb, from limbs that may run over.
Narrow toNarrow(Limbs value) {
    value[1] += value[0] >> 44;
    value[0] &= kLow44;
    value[2] += value[1] >> 44;
    value[1] &= kLow44;
    // Folding the top can push the low limb over 44 bits again, hence the second carry pass.
    value[0] += 5 * (value[2] >> 42);
    value[2] &= kLow42;
    value[1] += value[0] >> 44;
    value[0] &= kLow44;
    value[2] += value[1] >> 44;
    value[1] &= kLow44;
    // The 26-bit cuts straddle the 44-bit limbs: 26, then 18 + 8, 26, 10 + 16 and 26 bits.
    return {{value[0] & kLow26, (value[0] >> 26 | value[1] << 18) & kLow26, (value[1] >> 8) & kLow26,
             (value[1] >> 34 | value[2] << 10) & kLow26, value[2] >> 16}};
}

Limbs fromNarrow(Narrow value) {
    // The limbs arrive as sums over four lanes, a few bits too wide, so they are carried before
    // being repacked.
    for (size_t i = 0; i < 4; ++i) {
        value.limb[i + 1] += value.limb[i] >> 26;
        value.limb[i] &= kLow26;
    }
    value.limb[0] += 5 * (value.limb[4] >> 26);
    value.limb[4] &= kLow26;
    value.limb[1] += value.limb[0] >> 26;
    value.limb[0] &= kLow26;
    // The parts are added, not ORed, because the second limb may still exceed 26 bits and its
    // excess has to carry upwards.
    Wide bits = value.limb[0] + (Wide{value.limb[1]} << 26) + (Wide{value.limb[2]} << 52);
    Limbs result;
    result[0] = static_cast<uint64_t>(bits) & kLow44;
    // The 44 bits already taken are subtracted from the positions: limb 3 moves from bit 78 to 34,
    // limb 4 from 104 to 60.
    bits = (bits >> 44) + (Wide{value.limb[3]} << 34) + (Wide{value.limb[4]} << 60);
    result[1] = static_cast<uint64_t>(bits) & kLow44;
    result[2] = static_cast<uint64_t>(bits >> 44);
    return result;
}

// The instruction reads just the low 32 bits of each lane, so both operands must stay below 2^32.
[[AVX2_TARGET, gnu::always_inline]] inline Lanes4 productOf(const Lanes4& a, const Lanes4& b) {
    return Lanes4(_mm256_mul_epu32(__m256i(a), __m256i(b)));
}

[[AVX2_TARGET, gnu::always_inline]] inline void multiplyNarrow(Lanes4 (&value)[5], const NarrowLanes& factor) {
    Lanes4 sums[5];
#pragma GCC unroll 5
    for (size_t k = 0; k < 5; ++k) {
        // Products whose limb indices add up to k land in sum k directly. Those that add up to k +
        // 5 have passed 2^130 and use the factor times 5: for k = 1, value[3] meets timesFive[3].
        sums[k] = productOf(value[0], factor.limb[k]);
#pragma GCC unroll 4
        for (size_t i = 1; i <= k; ++i) sums[k] += productOf(value[i], factor.limb[k - i]);
#pragma GCC unroll 4
        for (size_t i = k + 1; i < 5; ++i) sums[k] += productOf(value[i], factor.timesFive[k + 5 - i]);
    }
    // Each sum is below 2^59; one pass of carries brings every limb back to about 26 bits.
#pragma GCC unroll 4
    for (size_t k = 0; k < 4; ++k) {
        sums[k + 1] += sums[k] >> 26;
        sums[k] &= kLow26;
    }
    const Lanes4 top = sums[4] >> 26;
    sums[4] &= kLow26;
    // A shift and an add give 5 * top, as AVX2 has no full 64-bit multiply.
    sums[0] += top + (top << 2);
    sums[1] += sums[0] >> 26;
    sums[0] &= kLow26;
#pragma GCC unroll 5
    for (size_t k = 0; k < 5; ++k) value[k] = sums[k];
}

[[AVX2_TARGET, gnu::always_inline]] inline void addNarrowBlocks(Lanes4 (&value)[5], const uint8_t* blocks) {
    Lanes4 first;
    Lanes4 second;
    std::memcpy(&first, blocks, sizeof first);
    std::memcpy(&second, blocks + sizeof first, sizeof second);
    // Memory alternates the low and high halves of successive blocks. The shuffles gather the four
    // low halves and the four high halves, keeping block i in lane i.
    const Lanes4 low = __builtin_shufflevector(first, second, 0, 2, 4, 6);
    const Lanes4 high = __builtin_shufflevector(first, second, 1, 3, 5, 7);
    value[0] += low & kLow26;
    value[1] += (low >> 26) & kLow26;
    value[2] += (low >> 52 | high << 12) & kLow26;
    value[3] += (high >> 14) & kLow26;
    // This limb starts at bit 104, so its bit 24 is the 2^128 that marks a whole block. The 24
    // data bits below leave it free.
    value[4] += high >> 40 | uint64_t{1} << 24;
}

NarrowLanes narrowLanes(const Narrow (&perLane)[kAvx2Lanes]) {
    NarrowLanes lanes;
    for (size_t k = 0; k < 5; ++k) {
        for (size_t lane = 0; lane < kAvx2Lanes; ++lane) {
            lanes.limb[k][lane] = perLane[lane].limb[k];
            // Five times a 26-bit limb is below 2^29 and still fits the 32 bits that productOf
            // reads.
            lanes.timesFive[k][lane] = 5 * perLane[lane].limb[k];
        }
    }
    return lanes;
}

// Lane i takes every fourth block, stepping by r^4; at the end it owes r^(4 - i).
[[AVX2_TARGET]] void absorbAvx2(Limbs& accumulator, const Limbs& r, const uint8_t* blocks, size_t count) {
    // The closing vector step needs four blocks, and count - kAvx2Lanes would wrap on fewer.
    if (count < 3 * kAvx2Lanes) return absorbFourWays(accumulator, r, blocks, count);
    Narrow powers[kAvx2Lanes];
    Limbs power = r;
    // Filling from the last lane down gives lane 3 r, lane 2 r^2, lane 1 r^3 and lane 0 r^4, so
    // powers[0] is also the stride.
    for (size_t lane = kAvx2Lanes; lane-- > 0; power = multiply(power, r)) powers[lane] = toNarrow(power);
    const NarrowLanes owed = narrowLanes(powers);
    const NarrowLanes stride = narrowLanes({powers[0], powers[0], powers[0], powers[0]});

    const Narrow start = toNarrow(accumulator);
    Lanes4 value[5];
    // The braces set lane 0 and zero the others: the old accumulator belongs with the first block.
    for (size_t k = 0; k < 5; ++k) value[k] = Lanes4{start.limb[k]};
    // Stopping below eight blocks keeps at least four for the closing step. With 14 blocks the
    // loop runs twice, the closing step takes four, and two go to absorbFourWays.
    for (; count >= 2 * kAvx2Lanes; count -= kAvx2Lanes, blocks += 16 * kAvx2Lanes) {
        addNarrowBlocks(value, blocks);
        multiplyNarrow(value, stride);
    }
    addNarrowBlocks(value, blocks);
    // The last multiplication uses a different power in each lane, which lines the lanes up so
    // that they can simply be added.
    multiplyNarrow(value, owed);
    Narrow sum{};
    for (size_t k = 0; k < 5; ++k) {
        for (size_t lane = 0; lane < kAvx2Lanes; ++lane) sum.limb[k] += value[k][lane];
    }
    accumulator = fromNarrow(sum);
    absorbFourWays(accumulator, r, blocks + 16 * kAvx2Lanes, count - kAvx2Lanes);
}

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
        // These instructions multiply the low 52 bits of each lane and add the low or high 52 bits
        // of the product. Bits of an operand from 2^52 up would be lost without notice.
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
            // Even times 20 a 44-bit limb stays below 2^49, within the 52 bits the multiplier
            // reads.
            sums[(i + j) % 3].add(value.limb[i], i + j < 3 ? factor.limb[j] : kWrap * factor.limb[j]);
        }
    }
    const Lanes d0 = sums[0].low + (sums[2].high << 10) + (sums[2].high << 12);  // 2^140 is 5 * 2^10
    // A high half weighs 2^52 times its limb position, which is 2^8 units of the next 44-bit limb.
    const Lanes d1 = sums[1].low + (sums[0].high << 8);
    const Lanes d2 = sums[2].low + (sums[1].high << 8);
    // The three carries are taken side by side, not in a chain, so limbs may end slightly over
    // their width but far below 52 bits.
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
    // The shifted half fills 40 bits, which leaves bit 40 free for the whole-block mark.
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
        // Adding the scalar to a zero vector copies r^8 into every lane, while the braces below
        // fill lane 0 alone.
        stride.limb[i] = Lanes{} + owed.limb[i][0];
        value.limb[i] = Lanes{accumulator[i]};
    }
    // With 30 blocks this runs twice and leaves 14: eight for the closing step and six for
    // absorbPortable.
    for (; count >= 2 * kLanes; count -= kLanes, blocks += 16 * kLanes) {
        addBlocks(value, blocks);
        multiplyLanes(value, stride);
    }
    addBlocks(value, blocks);
    multiplyLanes(value, owed);
    accumulator = {};
    for (size_t i = 0; i < 3; ++i) {
        // Eight lanes add about three bits to a limb, which the scalar multiply takes without a
        // carry first.
        for (size_t lane = 0; lane < kLanes; ++lane) accumulator[i] += value.limb[i][lane];
    }
    absorbPortable(accumulator, r, blocks + 16 * kLanes, count - kLanes);
}
#endif

}  // namespace

// The limbs are added without carrying, as multiply tolerates the extra bit. A final short block
// passes 0 as topBit because its mark is already among its bytes.
void absorbBlock(Limbs& accumulator, const Limbs& r, const uint8_t* block, uint64_t topBit) {
    const Limbs added = toLimbs(loadLe64(block), loadLe64(block + 8));
    accumulator =
        multiply({accumulator[0] + added[0], accumulator[1] + added[1], accumulator[2] + added[2] + topBit}, r);
}

// The order of the pushes is the ranking, since fastestKernel takes the last entry: IFMA wins over
// AVX2 where both are present. The list is never empty.
std::vector<Kernel> kernels() {
    std::vector<Kernel> available{absorbPortable, absorbFourWays};
#ifdef __x86_64__
    if (cpuFeatures().avx2) available.push_back(absorbAvx2);
    if (cpuFeatures().avx512Ifma) available.push_back(absorbIfma);
#endif
    return available;
}

Kernel fastestKernel() {
    static const Kernel kernel = kernels().back();
    return kernel;
}

}  // namespace vantrel::poly1305
