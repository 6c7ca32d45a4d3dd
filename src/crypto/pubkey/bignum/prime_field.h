#pragma once

#include <array>

#include "crypto/pubkey/bignum/montgomery.h"
#include "crypto/pubkey/bignum/prime_field_adx.h"

namespace vantrel {

/// The integers modulo a prime of exactly kLimbs limbs, for the curves: elements are fixed arrays in Montgomery form,
/// nothing is allocated, and the time taken does not depend on them.
template <size_t kLimbs>
class PrimeField {
public:
    using Element = std::array<Limb, kLimbs>;

    explicit PrimeField(const mp_int& prime)
        : prime_(toArray(prime)),
          rho_(negativeInverse(prime.low64())),
          one_(toArray(mp_int::powerOfTwo(kLimbs * kLimbBits) % prime)),
          radix_(toArray(mp_int::powerOfTwo(2 * kLimbs * kLimbBits) % prime)),
          inverseExponent_(toArray(prime - 2)),
          bitCount_(prime.bitCount()),
          kernel_(bestMontgomeryKernel(kLimbs)) {}

    /// The low limbs of a number, as they are.
    static Element toArray(const mp_int& value) {
        Element limbs{};
        std::copy_n(value.limbs().begin(), std::min(kLimbs, value.limbs().size()), limbs.begin());
        return limbs;
    }

    /// These reduce any number that fits the limbs.
    Element enter(const Element& number) const { return multiply(number, radix_); }
    Element enter(const mp_int& number) const { return enter(toArray(number)); }

    Element leave(const Element& element) const { return multiply(element, Element{1}); }
    mp_int toInteger(const Element& element) const {
        const Element number = leave(element);
        return mp_int(Limbs(number.begin(), number.end()));
    }

    const Element& one() const { return one_; }

    static Limb maskIfZeroElement(const Element& element) {
        Limb any = 0;
        for (const Limb limb : element) {
            any |= limb;
        }
        return maskIfZero(any);
    }

    static void copyIf(Limb mask, Element& out, const Element& source) {
        copyLimbsIf(mask, out.data(), source.data(), kLimbs);
    }

    Element add(const Element& a, const Element& b) const {
#if defined(__x86_64__)
        if constexpr (kLimbs == 4) {
            return addModulo256(a, b, prime_);
        }
#endif
        Element sum;
        Element result;
        const Limb topBit = addLimbs(sum.data(), a.data(), b.data(), kLimbs);
        reduceOnce(result.data(), sum.data(), topBit, prime_.data(), kLimbs);
        return result;
    }

    Element subtract(const Element& a, const Element& b) const {
#if defined(__x86_64__)
        if constexpr (kLimbs == 4) {
            return subtractModulo256(a, b, prime_);
        }
#endif
        Element result;
        Element wrapped;
        const Limb borrow = subtractLimbs(result.data(), a.data(), b.data(), kLimbs);
        addLimbs(wrapped.data(), result.data(), prime_.data(), kLimbs);
        copyIf(maskFromBit(borrow), result, wrapped);
        return result;
    }

    Element twice(const Element& a) const {
        return add(a, a);
    }
    Element negate(const Element& a) const {
        return subtract(Element{}, a);
    }

    /// `b` must be reduced; `a` may be any number.
    [[gnu::noinline]] Element multiply(const Element& a, const Element& b) const {
#if defined(__x86_64__)
        if constexpr (kLimbs == 4) {
            if (hasAdx_) {
                return isP256_ ? multiplyMontgomery256<true>(a, b, prime_, rho_)
                               : multiplyMontgomery256<false>(a, b, prime_, rho_);
            }
        }
#endif
        return multiplyWithKernel(a, b);
    }

    Element square(const Element& a) const {
        return multiply(a, a);
    }

    /// By Fermat's theorem; zero stays zero. The exponent is public, so it may choose the table entries.
    Element invert(const Element& a) const {
        constexpr size_t kWindowBits = 4;
        std::array<Element, size_t{1} << kWindowBits> powers{one_};
        for (size_t i = 1; i < powers.size(); ++i) {
            powers[i] = multiply(powers[i - 1], a);
        }
        size_t position = (bitCount_ - 1) / kWindowBits * kWindowBits;
        Element result = powers[bitsAt(inverseExponent_, position, kWindowBits)];
        while (position > 0) {
            position -= kWindowBits;
            for (size_t i = 0; i < kWindowBits; ++i) {
                result = square(result);
            }
            if (const Limb window = bitsAt(inverseExponent_, position, kWindowBits); window != 0) {
                result = multiply(result, powers[window]);
            }
        }
        secureWipe(powers.data(), sizeof powers);
        return result;
    }

private:
    // Apart, so that the code above needs no stack frame of its own.
    [[gnu::noinline]] Element multiplyWithKernel(const Element& a, const Element& b) const {
        Element result;
        std::array<Limb, 2 * kLimbs> product;
        kernel_.multiply(result.data(), a.data(), b.data(), {prime_.data(), rho_, kLimbs, product.data()});
        return result;
    }

    Element prime_;
    Limb rho_;
    Element one_;
    Element radix_;
    Element inverseExponent_;
    size_t bitCount_;
    MontgomeryKernel kernel_;
#if defined(__x86_64__)
    bool hasAdx_ = cpuHasAdx();
    bool isP256_ = std::equal(prime_.begin(), prime_.end(), kP256Prime.begin(), kP256Prime.end());
#endif
};

}  // namespace vantrel
