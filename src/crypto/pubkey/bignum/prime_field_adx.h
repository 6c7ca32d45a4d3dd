// Modular arithmetic on four limbs that stays in the registers of x86-64: the inner loops of the 256-bit curves.
#pragma once

#include <array>

#include "crypto/pubkey/bignum/limbs.h"

#if defined(__x86_64__)

namespace vantrel {

using Limbs256 = std::array<Limb, 4>;

/// value mod modulus, for a value (with the limb `top` above it) below twice the modulus.
[[gnu::always_inline]] inline Limbs256 reduceOnce256(Limb v0, Limb v1, Limb v2, Limb v3, Limb top,
                                                     const Limbs256& modulus) {
    // The subtraction works on copies, so that the value in v0 to v3 is still there to go back to.
    Limb r0 = v0;
    Limb r1 = v1;
    Limb r2 = v2;
    Limb r3 = v3;
    // The borrow runs through all five limbs and ends in the carry flag: when set, the value was
    // below the modulus, and each cmovc puts an old limb back. Since cmovc leaves the flags alone,
    // one borrow decides all four limbs without a branch. The unnamed "m" operand tells the
    // compiler that the asm reads the array behind the pointer; without it, a store to the modulus
    // could be moved past this point.
    asm(R"(
        sub 0(%[m]), %[r0]
        sbb 8(%[m]), %[r1]
        sbb 16(%[m]), %[r2]
        sbb 24(%[m]), %[r3]
        sbb $0, %[top]
        cmovc %[v0], %[r0]
        cmovc %[v1], %[r1]
        cmovc %[v2], %[r2]
        cmovc %[v3], %[r3])"
        : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [top] "+&r"(top)
        : [v0] "r"(v0), [v1] "r"(v1), [v2] "r"(v2), [v3] "r"(v3), [m] "r"(modulus.data()), "m"(modulus)
        : "cc");
    return {r0, r1, r2, r3};
}

// Both operands must be reduced: their sum is then below twice the modulus, and a single
// conditional subtraction is enough. The sum can need 257 bits, so `top` takes the last carry.
[[gnu::always_inline]] inline Limbs256 addModulo256(const Limbs256& a, const Limbs256& b, const Limbs256& modulus) {
    auto [r0, r1, r2, r3] = a;
    Limb top = 0;
    asm(R"(
        add %[b0], %[r0]
        adc %[b1], %[r1]
        adc %[b2], %[r2]
        adc %[b3], %[r3]
        adc $0, %[top])"
        : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [top] "+&r"(top)
        : [b0] "rm"(b[0]), [b1] "rm"(b[1]), [b2] "rm"(b[2]), [b3] "rm"(b[3])
        : "cc");
    return reduceOnce256(r0, r1, r2, r3, top, modulus);
}

[[gnu::always_inline]] inline Limbs256 subtractModulo256(const Limbs256& a, const Limbs256& b,
                                                         const Limbs256& modulus) {
    auto [r0, r1, r2, r3] = a;
    Limb wrapped = 0;
    // The last sbb turns `wrapped` into a mask: zero without a borrow, all ones after one.
    asm(R"(
        sub %[b0], %[r0]
        sbb %[b1], %[r1]
        sbb %[b2], %[r2]
        sbb %[b3], %[r3]
        sbb $0, %[wrapped])"
        : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [wrapped] "+&r"(wrapped)
        : [b0] "rm"(b[0]), [b1] "rm"(b[1]), [b2] "rm"(b[2]), [b3] "rm"(b[3])
        : "cc");
    // Adds either the modulus or zero, with the same instructions. The carry out of the top limb
    // is dropped because it cancels the borrow: 0 - 1 gives 2^256 - 1, and adding the modulus m
    // leaves m - 1.
    asm(R"(
        add %[m0], %[r0]
        adc %[m1], %[r1]
        adc %[m2], %[r2]
        adc %[m3], %[r3])"
        : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3)
        : [m0] "r"(modulus[0] & wrapped), [m1] "r"(modulus[1] & wrapped), [m2] "r"(modulus[2] & wrapped),
          [m3] "r"(modulus[3] & wrapped)
        : "cc");
    return {r0, r1, r2, r3};
}

/// The six limbs t0 to t5 grow by a * factor. Needs BMI2 and ADX.
[[gnu::always_inline]] inline void multiplyAdd256(Limb& t0, Limb& t1, Limb& t2, Limb& t3, Limb& t4, Limb& t5,
                                                  const Limbs256& a, Limb factor) {
    Limb low;
    Limb high;
    // Two carry chains run side by side: adcx adds the low halves through the carry flag, adox the
    // high halves through the overflow flag. The xor clears both flags first, and mulx, which
    // takes the factor from rdx, touches neither. At the end the zero must come from mov, since
    // another xor would lose the two pending carries. A carry out of t5 is dropped, so the caller
    // must leave room there.
    asm(R"(
        xor %k[low], %k[low]
        mulx 0(%[a]), %[low], %[high]
        adcx %[low], %[t0]
        adox %[high], %[t1]
        mulx 8(%[a]), %[low], %[high]
        adcx %[low], %[t1]
        adox %[high], %[t2]
        mulx 16(%[a]), %[low], %[high]
        adcx %[low], %[t2]
        adox %[high], %[t3]
        mulx 24(%[a]), %[low], %[high]
        adcx %[low], %[t3]
        adox %[high], %[t4]
        mov $0, %k[low]
        adcx %[low], %[t4]
        adox %[low], %[t5]
        adcx %[low], %[t5])"
        : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [t4] "+&r"(t4), [t5] "+&r"(t5),
          [low] "=&r"(low), [high] "=&r"(high)
        : [a] "r"(a.data()), "m"(a), "d"(factor)
        : "cc");
}

// Lowest limb first. That limb is -1 modulo 2^64, so its negative inverse, the rho of this prime,
// is 1.
inline constexpr Limbs256 kP256Prime{0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0, 0xFFFFFFFF00000001};

/// Adds the multiple of the modulus that makes t0 zero. For the prime of P-256 that is t0 itself, and the three low
/// limbs of the prime (2^96 - 1) turn into shifts.
template <bool kIsP256>
[[gnu::always_inline]] inline void clearLowLimb256(Limb& t0, Limb& t1, Limb& t2, Limb& t3, Limb& t4, Limb& t5,
                                                   const Limbs256& modulus, Limb rho) {
    if constexpr (kIsP256) {
        // t0 * (2^96 - 1) + t0 is t0 * 2^96, which is t0 shifted by 32 bits across t1 and t2; only
        // the top limb needs a real product, added at t3 and t4. For t0 = 1 the four addends are
        // 2^32, 0, 0xFFFFFFFF00000001 and 0.
        const DoubleLimb top = DoubleLimb{t0} * kP256Prime[3];
        asm(R"(
            add %[add1], %[t1]
            adc %[add2], %[t2]
            adc %[add3], %[t3]
            adc %[add4], %[t4]
            adc $0, %[t5])"
            : [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [t4] "+&r"(t4), [t5] "+&r"(t5)
            : [add1] "r"(t0 << 32), [add2] "r"(t0 >> 32), [add3] "r"(static_cast<Limb>(top)),
              [add4] "r"(static_cast<Limb>(top >> kLimbBits))
            : "cc");
        // The asm leaves t0 out, but callers reuse it as the empty top limb of their next round.
        t0 = 0;
    } else {
        // rho is the negative inverse of the lowest modulus limb, so t0 * rho times that limb is
        // -t0 modulo 2^64 and the sum ends in a zero limb.
        multiplyAdd256(t0, t1, t2, t3, t4, t5, modulus, t0 * rho);
    }
}

/// a * b / 2^256 mod modulus. Each round clears the lowest limb, whose register becomes the top one of the next.
template <bool kIsP256>
[[gnu::always_inline]] inline Limbs256 multiplyMontgomery256(const Limbs256& a, const Limbs256& b,
                                                             const Limbs256& modulus, Limb rho) {
    // Between rounds the running value stays below b + modulus: a round adds less than 2^64 times
    // that sum and then drops 64 bits. So six limbs suffice, and `b` must be reduced for the final
    // subtraction to be enough, while `a` may be any four limbs.
    Limb t0 = 0;
    Limb t1 = 0;
    Limb t2 = 0;
    Limb t3 = 0;
    Limb t4 = 0;
    Limb t5 = 0;
    multiplyAdd256(t0, t1, t2, t3, t4, t5, b, a[0]);
    clearLowLimb256<kIsP256>(t0, t1, t2, t3, t4, t5, modulus, rho);
    // The names move up by one: t1 is now the lowest limb, and t0, just cleared, the highest.
    multiplyAdd256(t1, t2, t3, t4, t5, t0, b, a[1]);
    clearLowLimb256<kIsP256>(t1, t2, t3, t4, t5, t0, modulus, rho);
    multiplyAdd256(t2, t3, t4, t5, t0, t1, b, a[2]);
    clearLowLimb256<kIsP256>(t2, t3, t4, t5, t0, t1, modulus, rho);
    multiplyAdd256(t3, t4, t5, t0, t1, t2, b, a[3]);
    clearLowLimb256<kIsP256>(t3, t4, t5, t0, t1, t2, modulus, rho);
    return reduceOnce256(t4, t5, t0, t1, t2, modulus);
}

/// a^2 / 2^256 mod modulus: the whole square first, each cross product formed once, then its low half reduced and the
/// high half added. `a` must be below the modulus.
template <bool kIsP256>
[[gnu::always_inline]] inline Limbs256 squareMontgomery256(const Limbs256& a, const Limbs256& modulus, Limb rho) {
    Limb t0, t1, t2, t3, t4, t5, t6, t7;
    Limb low;
    Limb high;
    // Forms the cross products in t1 to t6, doubles them with the top bit going to t7, then adds
    // the four squares in one carry chain. That chain survives the loads and products in between
    // because mov and mulx leave the flags alone. rdx is overwritten, hence its place in the
    // clobber list.
    asm(R"(
        mov 0(%[a]), %%rdx
        mulx 8(%[a]), %[t1], %[t2]
        mulx 16(%[a]), %[low], %[t3]
        add %[low], %[t2]
        mulx 24(%[a]), %[low], %[t4]
        adc %[low], %[t3]
        mov 8(%[a]), %%rdx
        mulx 24(%[a]), %[low], %[t5]
        adc %[low], %[t4]
        mov 16(%[a]), %%rdx
        mulx 24(%[a]), %[low], %[t6]
        adc %[low], %[t5]
        adc $0, %[t6]
        mov 8(%[a]), %%rdx
        mulx 16(%[a]), %[low], %[high]
        add %[low], %[t3]
        adc %[high], %[t4]
        adc $0, %[t5]
        adc $0, %[t6]
        xor %k[t7], %k[t7]
        add %[t1], %[t1]
        adc %[t2], %[t2]
        adc %[t3], %[t3]
        adc %[t4], %[t4]
        adc %[t5], %[t5]
        adc %[t6], %[t6]
        adc $0, %[t7]
        mov 0(%[a]), %%rdx
        mulx %%rdx, %[t0], %[high]
        add %[high], %[t1]
        mov 8(%[a]), %%rdx
        mulx %%rdx, %[low], %[high]
        adc %[low], %[t2]
        adc %[high], %[t3]
        mov 16(%[a]), %%rdx
        mulx %%rdx, %[low], %[high]
        adc %[low], %[t4]
        adc %[high], %[t5]
        mov 24(%[a]), %%rdx
        mulx %%rdx, %[low], %[high]
        adc %[low], %[t6]
        adc %[high], %[t7])"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
          [t6] "=&r"(t6), [t7] "=&r"(t7), [low] "=&r"(low), [high] "=&r"(high)
        : [a] "r"(a.data()), "m"(a)
        : "rdx", "cc");
    // Fresh top limbs for the reduction, so that the high half in t4 to t7 stays untouched until
    // it is added.
    Limb r4 = 0;
    Limb r5 = 0;
    clearLowLimb256<kIsP256>(t0, t1, t2, t3, r4, r5, modulus, rho);
    clearLowLimb256<kIsP256>(t1, t2, t3, r4, r5, t0, modulus, rho);
    clearLowLimb256<kIsP256>(t2, t3, r4, r5, t0, t1, modulus, rho);
    clearLowLimb256<kIsP256>(t3, r4, r5, t0, t1, t2, modulus, rho);
    // (r4, r5, t0, t1) with t2 above: at most the modulus. The high half is below it.
    asm(R"(
        add %[h0], %[r4]
        adc %[h1], %[r5]
        adc %[h2], %[t0]
        adc %[h3], %[t1]
        adc $0, %[t2])"
        : [r4] "+&r"(r4), [r5] "+&r"(r5), [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2)
        : [h0] "r"(t4), [h1] "r"(t5), [h2] "r"(t6), [h3] "r"(t7)
        : "cc");
    // The sum is therefore below twice the modulus, as reduceOnce256 requires.
    return reduceOnce256(r4, r5, t0, t1, t2, modulus);
}

}  // namespace vantrel

#endif
