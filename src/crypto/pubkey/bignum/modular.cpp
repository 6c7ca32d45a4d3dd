#include "crypto/pubkey/bignum/modular.h"

#include <utility>

#include "crypto/pubkey/bignum/montgomery.h"

namespace vantrel {
namespace {

// For the moduli that Montgomery's method cannot take, and that no real key has.
mp_int powerByDivision(const mp_int& base, const mp_int& exponent, const mp_int& modulus) {
    mp_int result = mp_mod(1, modulus);
    for (size_t position = exponent.bitCount(); position-- > 0;) {
        result = mp_mulmod(result, result, modulus);
        if (exponent.bit(position)) {
            result = mp_mulmod(result, base, modulus);
        }
    }
    return result;
}

}  // namespace

mp_int mp_mod(const mp_int& value, const mp_int& modulus) {
    mp_int rest = value % modulus;
    return rest.isZero() || rest.isNegative() == modulus.isNegative() ? rest : rest + modulus;
}

mp_int mp_mulmod(const mp_int& a, const mp_int& b, const mp_int& modulus) {
    return mp_mod(a * b, modulus);
}

std::optional<mp_int> mp_exptmod(const mp_int& base, const mp_int& exponent, const mp_int& modulus) {
    if (modulus < 1) {
        return std::nullopt;
    }
    if (exponent.isNegative()) {
        const auto inverse = mp_invmod(base, modulus);
        return inverse ? mp_exptmod(*inverse, -exponent, modulus) : std::nullopt;
    }
    if (base.isNegative()) {
        return mp_exptmod(mp_mod(base, modulus), exponent, modulus);
    }
    if (!MontgomeryModulus::accepts(modulus)) {
        return powerByDivision(base, exponent, modulus);
    }
    const MontgomeryModulus ring(modulus);
    return ring.leave(ring.power(ring.enter(base), exponent, exponent.limbs().size() * kLimbBits));
}

// Euclid's algorithm, keeping each remainder equal to its coefficient times the value.
std::optional<mp_int> mp_invmod(const mp_int& value, const mp_int& modulus) {
    if (modulus < 1) {
        return std::nullopt;
    }
    mp_int larger = modulus;
    mp_int smaller = mp_mod(value, modulus);
    mp_int largerCoefficient = 0;
    mp_int smallerCoefficient = 1;
    while (auto step = mp_int::divide(larger, smaller)) {
        larger = std::exchange(smaller, std::move(step->remainder));
        largerCoefficient = std::exchange(smallerCoefficient, largerCoefficient - step->quotient * smallerCoefficient);
    }
    if (larger != 1) {
        return std::nullopt;
    }
    return mp_mod(largerCoefficient, modulus);
}

mp_int mp_gcd(const mp_int& a, const mp_int& b) {
    mp_int larger = a.magnitude();
    mp_int smaller = b.magnitude();
    while (!smaller.isZero()) {
        larger = std::exchange(smaller, larger % smaller);
    }
    return larger;
}

mp_int mp_lcm(const mp_int& a, const mp_int& b) {
    return (a / mp_gcd(a, b) * b).magnitude();
}

}  // namespace vantrel
