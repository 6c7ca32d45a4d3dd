#pragma once

#include <array>
#include <utility>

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
          rhoHigh_(negativeInverseHigh(prime_[0], kLimbs > 1 ? prime_[1] : 0)),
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

    [[gnu::always_inline]] Element add(const Element& a, const Element& b) const {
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

    [[gnu::always_inline]] Element subtract(const Element& a, const Element& b) const {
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
    [[gnu::always_inline]] Element multiply(const Element& a, const Element& b) const {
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

    [[gnu::always_inline]] Element square(const Element& a) const {
#if defined(__x86_64__)
        if constexpr (kLimbs == 4) {
            if (hasAdx_) {
                return isP256_ ? squareMontgomery256<true>(a, kP256Prime, 1)
                               : squareMontgomery256<false>(a, prime_, rho_);
            }
        }
#endif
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

    /// The inverses of `a` here and of `b` in `other`, as `invert` finds them. The two chains of squares are
    /// interleaved, so that the processor can work on one while the other waits for its last result: for the two
    /// fields of P-256 this takes four fifths of the time of one inversion after the other.
    std::pair<Element, Element> invertSideBySide(const Element& a, const PrimeField& other, const Element& b) const {
        constexpr size_t kWindowBits = 4;
        std::array<Element, size_t{1} << kWindowBits> powersOfA{one_};
        std::array<Element, size_t{1} << kWindowBits> powersOfB{other.one_};
        for (size_t i = 1; i < powersOfA.size(); ++i) {
            powersOfA[i] = multiply(powersOfA[i - 1], a);
            powersOfB[i] = other.multiply(powersOfB[i - 1], b);
        }
        // Past its top, an exponent's windows are zero, and its result stays one.
        size_t position = (std::max(bitCount_, other.bitCount_) - 1) / kWindowBits * kWindowBits;
        Element x = powersOfA[bitsAt(inverseExponent_, position, kWindowBits)];
        Element y = powersOfB[bitsAt(other.inverseExponent_, position, kWindowBits)];
        while (position > 0) {
            position -= kWindowBits;
            for (size_t i = 0; i < kWindowBits; ++i) {
                x = square(x);
                y = other.square(y);
            }
            if (const Limb window = bitsAt(inverseExponent_, position, kWindowBits); window != 0) {
                x = multiply(x, powersOfA[window]);
            }
            if (const Limb window = bitsAt(other.inverseExponent_, position, kWindowBits); window != 0) {
                y = other.multiply(y, powersOfB[window]);
            }
        }
        secureWipe(powersOfA.data(), sizeof powersOfA);
        secureWipe(powersOfB.data(), sizeof powersOfB);
        return {x, y};
    }

    /// The inverse of a plain number below the prime (not in Montgomery form), as a plain number; zero stays zero. By
    /// the binary extended Euclidean algorithm, whose time depends on the number: for public values only.
    Element invertPublic(const Element& number) const {
        if (maskIfZeroElement(number) != 0) return {};
        // Throughout, u = x1 * number and v = x2 * number modulo the prime.
        Element u = number;
        Element v = prime_;
        Element x1{1};
        Element x2{};
        const auto halveWhileEven = [this](Element& value, Element& coefficient) {
            while ((value[0] & 1) == 0) {
                halve(value, 0);
                const Limb carry = (coefficient[0] & 1) != 0
                                       ? addLimbs(coefficient.data(), coefficient.data(), prime_.data(), kLimbs)
                                       : 0;
                halve(coefficient, carry);
            }
        };
        while (!isOne(u) && !isOne(v)) {
            halveWhileEven(u, x1);
            halveWhileEven(v, x2);
            if (isBelow(u, v)) {
                subtractLimbs(v.data(), v.data(), u.data(), kLimbs);
                x2 = subtract(x2, x1);
            } else {
                subtractLimbs(u.data(), u.data(), v.data(), kLimbs);
                x1 = subtract(x1, x2);
            }
        }
        return isOne(u) ? x1 : x2;
    }

private:
    static bool isOne(const Element& value) {
        return value[0] == 1 && std::all_of(value.begin() + 1, value.end(), [](Limb limb) { return limb == 0; });
    }

    static bool isBelow(const Element& a, const Element& b) {
        return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
    }

    // Shifts right by one bit, with `topBit` coming in at the top.
    static void halve(Element& value, Limb topBit) {
        for (size_t i = 0; i + 1 < kLimbs; ++i) value[i] = value[i] >> 1 | value[i + 1] << (kLimbBits - 1);
        value[kLimbs - 1] = value[kLimbs - 1] >> 1 | topBit << (kLimbBits - 1);
    }

    // Apart, so that the code above needs no stack frame of its own.
    [[gnu::noinline]] Element multiplyWithKernel(const Element& a, const Element& b) const {
        Element result;
        std::array<Limb, 2 * kLimbs> product;
        kernel_.multiply(result.data(), a.data(), b.data(), {prime_.data(), rho_, rhoHigh_, kLimbs, product.data()});
        return result;
    }

    Element prime_;
    Limb rho_;
    Limb rhoHigh_;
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
