// Word-level building blocks of all big-number arithmetic. Numbers are arrays of limbs, least significant first.
// Nothing here branches on, or indexes memory by, the value of a limb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// GCC makes carry chains only of intrinsics; Clang finds them in plain code.
#if defined(__x86_64__) && !defined(__clang__)
#define VANTREL_CARRY_INTRINSICS
#include <x86gprintrin.h>
#endif

namespace vantrel {

using Limb = uint64_t;
__extension__ using DoubleLimb = unsigned __int128;
using LimbView = std::span<const Limb>;

inline constexpr size_t kLimbBits = 64;
inline constexpr size_t kLimbBytes = 8;

[[gnu::always_inline]] inline Limb addWithCarry(Limb a, Limb b, uint8_t& carry) {
#if defined(VANTREL_CARRY_INTRINSICS)
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    return sum;
#else
    const DoubleLimb sum = DoubleLimb{a} + b + carry;
    carry = static_cast<uint8_t>(sum >> kLimbBits);
    return static_cast<Limb>(sum);
#endif
}

[[gnu::always_inline]] inline Limb subtractWithBorrow(Limb a, Limb b, uint8_t& borrow) {
#if defined(VANTREL_CARRY_INTRINSICS)
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, a, b, &difference);
    return difference;
#else
    const DoubleLimb difference = DoubleLimb{a} - b - borrow;
    borrow = static_cast<uint8_t>((difference >> kLimbBits) & 1);
    return static_cast<Limb>(difference);
#endif
}

/// All ones for 1, zero for 0. The empty statement keeps the compiler from turning uses of the mask into branches.
[[gnu::always_inline]] inline Limb maskFromBit(Limb bit) {
    Limb mask = 0 - bit;
    asm("" : "+r"(mask));
    return mask;
}

[[gnu::always_inline]] inline Limb maskIfZero(Limb value) {
    return maskFromBit((~value & (value - 1)) >> (kLimbBits - 1));
}

[[gnu::always_inline]] inline Limb maskIfEqual(Limb a, Limb b) {
    return maskIfZero(a ^ b);
}

/// out = a + b; gives the carry.
[[gnu::always_inline]] inline Limb addLimbs(Limb* out, const Limb* a, const Limb* b, size_t count) {
    uint8_t carry = 0;
#pragma GCC unroll 9
    for (size_t i = 0; i < count; ++i) {
        out[i] = addWithCarry(a[i], b[i], carry);
    }
    return carry;
}

/// out = a - b; gives the borrow.
[[gnu::always_inline]] inline Limb subtractLimbs(Limb* out, const Limb* a, const Limb* b, size_t count) {
    uint8_t borrow = 0;
#pragma GCC unroll 9
    for (size_t i = 0; i < count; ++i) {
        out[i] = subtractWithBorrow(a[i], b[i], borrow);
    }
    return borrow;
}

/// out = source where the mask is all ones.
[[gnu::always_inline]] inline void copyLimbsIf(Limb mask, Limb* out, const Limb* source, size_t count) {
#pragma GCC unroll 9
    for (size_t i = 0; i < count; ++i) {
        out[i] ^= (out[i] ^ source[i]) & mask;
    }
}

/// out = value mod modulus, for a value (with `topBit` above its limbs) below twice the modulus. `out` is not `value`.
[[gnu::always_inline]] inline void reduceOnce(Limb* out, const Limb* value, Limb topBit, const Limb* modulus,
                                              size_t count) {
    const Limb borrow = subtractLimbs(out, value, modulus, count);
    copyLimbsIf(maskFromBit(borrow & ~topBit), out, value, count);
}

/// sum += a * factor; gives the limb carried out.
[[gnu::always_inline]] inline Limb multiplyAddLimbs(Limb* sum, const Limb* a, Limb factor, size_t count) {
    Limb carry = 0;
#pragma GCC unroll 9
    for (size_t i = 0; i < count; ++i) {
        const DoubleLimb product = DoubleLimb{a[i]} * factor + sum[i] + carry;
        sum[i] = static_cast<Limb>(product);
        carry = static_cast<Limb>(product >> kLimbBits);
    }
    return carry;
}

/// -odd^-1 mod 2^64, the constant of Montgomery reduction. Each Newton step doubles the number of correct bits.
inline Limb negativeInverse(Limb odd) {
    Limb inverse = odd;
    for (size_t correctBits = 3; correctBits < kLimbBits; correctBits *= 2) {
        inverse *= 2 - odd * inverse;
    }
    return 0 - inverse;
}

/// The high limb of -odd^-1 mod 2^128, from the two low limbs; the low limb is negativeInverse(low).
inline Limb negativeInverseHigh(Limb low, Limb high) {
    const DoubleLimb odd = DoubleLimb{high} << kLimbBits | low;
    DoubleLimb inverse = 0 - negativeInverse(low);  // right in 64 bits; a Newton step makes 128
    inverse *= 2 - odd * inverse;
    return static_cast<Limb>((0 - inverse) >> kLimbBits);
}

/// The `width` (below 64) bits from `position` upward; bits beyond the number are zero.
inline Limb bitsAt(LimbView number, size_t position, size_t width) {
    const size_t index = position / kLimbBits;
    const Limb low = index < number.size() ? number[index] : 0;
    const Limb high = index + 1 < number.size() ? number[index + 1] : 0;
    const DoubleLimb both = (DoubleLimb{high} << kLimbBits) | low;
    return static_cast<Limb>(both >> (position % kLimbBits)) & ((Limb{1} << width) - 1);
}

/// A digit of a scalar in Booth's signed form, which halves the tables of a point multiplication.
struct SignedDigit {
    Limb magnitude;     // 0 to 2^(width - 1)
    Limb negativeMask;  // all ones for a negative digit
};

/// How many signed digits a number of `bits` bits has.
constexpr size_t signedDigitCount(size_t bits, size_t width) {
    return bits / width + 1;
}

inline SignedDigit signedDigitAt(LimbView scalar, size_t index, size_t width) {
    const Limb window = bitsAt(scalar, index * width, width);
    const Limb value = window + (index == 0 ? 0 : bitsAt(scalar, index * width - 1, 1));
    const Limb negative = maskFromBit(window >> (width - 1));
    return {(value & ~negative) | (((Limb{1} << width) - value) & negative), negative};
}

}  // namespace vantrel
