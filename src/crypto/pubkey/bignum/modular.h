// Modular arithmetic over mp_int.
#pragma once

#include <optional>

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

/// The remainder that has the sign of the modulus; zero for a zero modulus.
mp_int mp_mod(const mp_int& value, const mp_int& modulus);
mp_int mp_mulmod(const mp_int& a, const mp_int& b, const mp_int& modulus);

/// base^exponent mod modulus. With an odd modulus the time depends only on the number of limbs of the exponent.
/// Nothing for a modulus that is not positive, or a negative exponent of a base without an inverse.
std::optional<mp_int> mp_exptmod(const mp_int& base, const mp_int& exponent, const mp_int& modulus);

/// Nothing for a modulus that is not positive or shares a factor with the value.
std::optional<mp_int> mp_invmod(const mp_int& value, const mp_int& modulus);

mp_int mp_gcd(const mp_int& a, const mp_int& b);
mp_int mp_lcm(const mp_int& a, const mp_int& b);

}  // namespace vantrel
