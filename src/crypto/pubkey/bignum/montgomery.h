#pragma once

#include "crypto/pubkey/bignum/montgomery_kernel.h"
#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

/// Whether the CPU has MULX, ADCX and ADOX.
bool cpuHasAdx();

/// The fastest kernel that this CPU has for numbers of `count` limbs.
MontgomeryKernel bestMontgomeryKernel(size_t count);

/// Arithmetic modulo one odd number, in a time that depends only on the lengths of the values.
class MontgomeryModulus {
public:
    /// A value times R, reduced; always as long as the modulus.
    using Residue = Limbs;

    /// Whether the number can be a modulus: odd and above 1.
    static bool accepts(const mp_int& modulus) { return modulus.isOdd() && modulus > 1; }

    explicit MontgomeryModulus(const mp_int& modulus);
    MontgomeryModulus(const mp_int& modulus, MontgomeryKernel kernel);

    /// Reduces a magnitude of any length.
    Residue enter(const mp_int& value) const;
    mp_int leave(const Residue& residue) const;

    LimbView modulus() const { return modulus_; }
    size_t bitCount() const { return bitCount_; }

    const Residue& one() const { return one_; }
    Residue add(const Residue& a, const Residue& b) const;
    Residue subtract(const Residue& a, const Residue& b) const;
    Residue multiply(const Residue& a, const Residue& b) const;

    /// Takes the same time for all exponents of up to `exponentBits` bits.
    Residue power(const Residue& base, const mp_int& exponent, size_t exponentBits) const;
    /// Faster for a short exponent, which its timing gives away.
    Residue powerPublic(const Residue& base, const mp_int& exponent) const;

private:
    MontgomeryWorkspace workspace(Limbs& scratch) const;

    Limbs modulus_;
    size_t bitCount_;
    Limb rho_;
    Limb rhoHigh_;
    MontgomeryKernel kernel_;
    Residue one_;
    Residue radix_;  // the residue of R, a product with which brings a number in
};

}  // namespace vantrel
