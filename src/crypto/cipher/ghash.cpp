/*
 * Computes GHASH with integer arithmetic and chooses among the kernels this CPU supports. A Key
 * turns the subkey into a table of powers, using its kernel to do so, and later passes that table
 * to the same kernel for each run of blocks.
 */
#include "crypto/cipher/ghash.h"

#include "platform/cpu_features.h"

namespace vantrel::ghash {
namespace {

using Wide = __uint128_t;

// A carry-less product from integer multiplications. Only every fifth bit takes part in each, which leaves the carries
// room to die out.
Wide carrylessMultiply(uint64_t a, uint64_t b) {
    // Each factor has at most 13 set bits, so a column sums to 13 at most and cannot spill into
    // the next one five places up. Its lowest bit is the XOR wanted.
    constexpr uint64_t kEveryFifthBit = 0x1084210842108421;
    constexpr Wide kEveryFifthBitWide = Wide{kEveryFifthBit} << 65 | kEveryFifthBit;
    Wide product = 0;
#pragma GCC unroll 5
    for (int place = 0; place < 5; ++place) {
        Wide sum = 0;
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i) {
            sum ^= Wide{a & (kEveryFifthBit << i)} * (b & (kEveryFifthBit << (place + 5 - i) % 5));
        }
        product |= sum & (kEveryFifthBitWide << place);
    }
    return product;
}

// Divides by x^64 modulo x^128 + x^127 + x^126 + x^121 + 1.
Wide reduceStep(Wide value) {
    const Wide low = static_cast<uint64_t>(value);
    // Modulo the polynomial, x^-64 equals x^64 + x^63 + x^62 + x^57, hence the four shifts.
    return (value >> 64) ^ (low << 64) ^ (low << 63) ^ (low << 62) ^ (low << 57);
}

Element multiply(Element a, Element b) {
    const Wide low = carrylessMultiply(a.low, b.low);
    const Wide high = carrylessMultiply(a.high, b.high);
    // Karatsuba's trick: one product gives both cross terms, once low and high are removed.
    const Wide middle = carrylessMultiply(a.low ^ a.high, b.low ^ b.high) ^ low ^ high;
    const Wide product = reduceStep(reduceStep(low) ^ middle) ^ high;
    return {static_cast<uint64_t>(product), static_cast<uint64_t>(product >> 64)};
}

void absorbPortable(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 16) {
        accumulator =
            multiply({accumulator.low ^ loadBe64(blocks + 8), accumulator.high ^ loadBe64(blocks)}, powers.back());
    }
}

}  // namespace

std::vector<Kernel> kernels() {
    std::vector<Kernel> available{absorbPortable};
#ifdef __x86_64__
    const CpuFeatures& cpu = cpuFeatures();
    if (cpu.pclmul && cpu.ssse3) available.push_back(absorbClmul);
    if (cpu.pclmul && cpu.ssse3 && cpu.vpclmul) available.push_back(absorbClmul256);
    if (cpu.pclmul && cpu.vpclmul && cpu.avx512) available.push_back(absorbWideClmul);
#endif
    return available;
}

Kernel fastestKernel() {
    static const Kernel kernel = kernels().back();
    return kernel;
}

Key::Key(const uint8_t* subkey, Kernel kernel) : kernel_(kernel) {
    const uint64_t high = loadBe64(subkey);
    const uint64_t low = loadBe64(subkey + 8);
    const uint64_t overflow = 0 - (high >> 63);
    // When the top bit falls out, x^128 is replaced by x^127 + x^126 + x^121 + 1.
    Element power = {(low << 1) ^ (overflow & 1),
                     (high << 1 | low >> 63) ^ (overflow & 0xC200000000000000)};  // times x
    constexpr uint8_t kZeroBlock[16] = {};
    // Absorbing a zero block multiplies by H. One block needs only the last entry, so that must be
    // filled first.
    for (size_t i = kPowerCount; i-- > 0;) {
        powers_[i] = power;
        absorb(power, kZeroBlock, 1);
    }
}

}  // namespace vantrel::ghash
