/*
 * Computes two modular powers, side by side in vector code where the CPU and the sizes allow it,
 * otherwise one after the other in their rings. The vector path cuts the numbers into shorter
 * digits, moves them to the radix of that code, and brings the results back into each ring's own
 * form, so callers get the same kind of residue either way.
 */
#include "crypto/pubkey/bignum/power_pair.h"

#include "crypto/pubkey/bignum/power_pair_ifma.h"
#include "platform/cpu_features.h"

namespace vantrel {
namespace {

MontgomeryModulus::Residue powerAlone(const ModularPower& job) {
    return job.ring.power(job.ring.enter(job.base), job.exponent, job.ring.bitCount());
}

#if defined(__x86_64__)

ifma::Digits toDigits(LimbView number) {
    ifma::Digits digits;
    for (size_t i = 0; i < digits.size(); ++i) digits[i] = bitsAt(number, i * ifma::kDigitBits, ifma::kDigitBits);
    return digits;
}

mp_int fromDigits(const ifma::Digits& digits) {
    Limbs limbs(digits.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        const size_t position = i * ifma::kDigitBits;
        const DoubleLimb shifted = DoubleLimb{digits[i]} << (position % kLimbBits);
        // Digits are narrower than limbs, so neighbours share a limb and are joined with |=. With
        // 52-bit digits, digit 2 starts at bit 104: bit 40 of limb 1, with 28 bits running into
        // limb 2.
        limbs[position / kLimbBits] |= static_cast<Limb>(shifted);
        limbs[position / kLimbBits + 1] |= static_cast<Limb>(shifted >> kLimbBits);
    }
    return mp_int(std::move(limbs));
}

// The vector code has a Montgomery radix of its own.
ifma::Power toVectorForm(const ModularPower& job, size_t digitCount) {
    const MontgomeryModulus& ring = job.ring;
    // For a radix R, the vector form of x is x * R mod modulus, and that of one is R mod modulus.
    // With modulus 7 and R = 16, one becomes 2 and 3 becomes 6. `digitCount` must be the one given
    // to raise, which divides by this same R.
    const auto radix = ring.enter(mp_int::powerOfTwo(digitCount * ifma::kDigitBits));
    return {
        .modulus = toDigits(ring.modulus()),
        .one = toDigits(ring.leave(radix).limbs()),
        .value = toDigits(ring.leave(ring.multiply(ring.enter(job.base), radix)).limbs()),
        .rho = negativeInverse(ring.modulus().front()),
        .exponent = job.exponent.limbs(),
    };
}

#endif

}  // namespace

std::array<MontgomeryModulus::Residue, 2> powerPair(const ModularPower& first, const ModularPower& second) {
#if defined(__x86_64__)
    // Both sides advance in step, so the larger modulus sets the digit count for both.
    const size_t bits = std::max(first.ring.bitCount(), second.ring.bitCount());
    if (const size_t digitCount = ifma::digitCountFor(bits);
        cpuFeatures().avx512Ifma && digitCount <= ifma::kMaxDigits) {
        std::array powers{toVectorForm(first, digitCount), toVectorForm(second, digitCount)};
        // An exponent's own length counts only when it exceeds that of the moduli, so a shorter
        // one does not show in the time.
        ifma::raise(powers, digitCount, std::max({bits, first.exponent.bitCount(), second.exponent.bitCount()}));
        std::array results{first.ring.enter(fromDigits(powers[0].value)),
                           second.ring.enter(fromDigits(powers[1].value))};
        // Only now, as the results were read from `powers`.
        secureWipe(powers.data(), sizeof powers);
        return results;
    }
#endif
    return {powerAlone(first), powerAlone(second)};
}

}  // namespace vantrel
