// The inner loops of Montgomery arithmetic, written once over a "row" (sum += a * factor) that a CPU may do better.
#pragma once

#include <algorithm>

#include "crypto/pubkey/bignum/limbs.h"

namespace vantrel {

/// What a kernel needs to know. R is 2^(64 * count).
struct MontgomeryWorkspace {
    const Limb* modulus;
    Limb rho;      // -modulus^-1 mod 2^64
    Limb rhoHigh;  // with rho, -modulus^-1 mod 2^128
    size_t count;
    Limb* product;  // scratch room of 2 * count limbs, or the kernel's scratchLimbs where that is more
};

/// out = a * b / R mod modulus, fully reduced. `out` may be an input.
struct MontgomeryKernel {
    void (*multiply)(Limb* out, const Limb* a, const Limb* b, const MontgomeryWorkspace& work);
    void (*square)(Limb* out, const Limb* a, const MontgomeryWorkspace& work);
    size_t scratchLimbs = 0;
};

MontgomeryKernel portableMontgomeryKernel();
#if defined(__x86_64__)
/// Needs BMI2 and ADX. The sizes of common keys get unrolled code.
MontgomeryKernel adxMontgomeryKernel(size_t count);
/// Needs BMI2 and ADX; for numbers of sixteen limbs only, with the sums in registers.
MontgomeryKernel adxMontgomeryKernel1024();
#endif

/// kCount is the number of limbs, or 0 when only the workspace knows it.
template <auto multiplyAddRow, size_t kCount>
struct MontgomeryLoops {
    static void multiply(Limb* out, const Limb* a, const Limb* b, const MontgomeryWorkspace& work) {
        const size_t count = kCount != 0 ? kCount : work.count;
        Limb* const product = work.product;
        std::fill_n(product, count, Limb{0});
        for (size_t i = 0; i < count; ++i) {
            product[i + count] = multiplyAddRow(product + i, a, b[i], count);
        }
        reduce(out, work);
    }

    /// Forms each cross product once, then doubles their sum and adds the squares of the limbs.
    static void square(Limb* out, const Limb* a, const MontgomeryWorkspace& work) {
        const size_t count = kCount != 0 ? kCount : work.count;
        Limb* const product = work.product;
        std::fill_n(product, count, Limb{0});
        const auto addCrossProducts = [&](size_t i) __attribute__((always_inline)) {
            product[i + count] = multiplyAddRow(product + 2 * i + 1, a + i + 1, a[i], count - 1 - i);
        };
        if constexpr (kCount != 0) {
#pragma GCC unroll 32
            for (size_t i = 0; i < kCount; ++i) {
                addCrossProducts(i);
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                addCrossProducts(i);
            }
        }
        addLimbs(product, product, product, 2 * count);
        uint8_t carry = 0;
        for (size_t i = 0; i < count; ++i) {
            const DoubleLimb squared = DoubleLimb{a[i]} * a[i];
            product[2 * i] = addWithCarry(product[2 * i], static_cast<Limb>(squared), carry);
            product[2 * i + 1] = addWithCarry(product[2 * i + 1], static_cast<Limb>(squared >> kLimbBits), carry);
        }
        reduce(out, work);
    }

    /// Each row clears one low limb of the product, whose place then keeps the row's carry until all are added. The
    /// factors of two rows come from the two low limbs at once, so that the second row need not wait for the first.
    static void reduce(Limb* out, const MontgomeryWorkspace& work) {
        const size_t count = kCount != 0 ? kCount : work.count;
        Limb* const product = work.product;
        const Limb* const modulus = work.modulus;
        const DoubleLimb rho = DoubleLimb{work.rhoHigh} << kLimbBits | work.rho;
        size_t i = 0;
        for (; i + 1 < count; i += 2) {
            const DoubleLimb factors = (DoubleLimb{product[i + 1]} << kLimbBits | product[i]) * rho;
            product[i] = multiplyAddRow(product + i, modulus, static_cast<Limb>(factors), count);
            product[i + 1] = multiplyAddRow(product + i + 1, modulus, static_cast<Limb>(factors >> kLimbBits), count);
        }
        if (i < count) {
            product[i] = multiplyAddRow(product + i, modulus, product[i] * work.rho, count);
        }
        const Limb topBit = addLimbs(product, product, product + count, count);
        reduceOnce(out, product, topBit, modulus, count);
    }

    static constexpr MontgomeryKernel kKernel{multiply, square};
};

}  // namespace vantrel
