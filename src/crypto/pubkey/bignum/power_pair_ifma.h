// Modular powers in digits of 52 bits, which AVX-512 IFMA multiplies eight at a time.
#pragma once

#include <array>

#include "crypto/pubkey/bignum/limbs.h"

namespace vantrel::ifma {

inline constexpr size_t kDigitBits = 52;
inline constexpr size_t kMaxDigits = 40;

using Digits = std::array<Limb, kMaxDigits>;

/// Two spare bits let values stay below twice the modulus without a subtraction after each product.
constexpr size_t digitCountFor(size_t modulusBits) {
    return (modulusBits + 2 + kDigitBits - 1) / kDigitBits;
}

/// The Montgomery radix is 2^(52 * digitCount).
struct Power {
    Digits modulus;
    Digits one;    ///< the radix, reduced
    Digits value;  ///< before: the base times the radix; after: the plain power, or the modulus for zero
    Limb rho;
    LimbView exponent;
};

void raise(std::array<Power, 2>& powers, size_t digitCount, size_t exponentBits);

}  // namespace vantrel::ifma
