/*
 * Checks the big integer code by comparing each fast routine with a slower or independent way to
 * the same result. AwkwardNumbers supplies operands full of extreme limbs, and plainPower gives
 * the expected powers using only multiplication and remainder. Field elements and Montgomery
 * residues are converted on the way in and out, so that results can be compared as ordinary
 * integers. Fixed examples cover text and byte forms, unusual moduli and primes, and a statistical
 * check covers random ranges.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/hex.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/bignum/montgomery.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "crypto/pubkey/bignum/power_pair.h"
#include "crypto/pubkey/bignum/prime_field.h"
#include "crypto/pubkey/bignum/primes.h"
#include "crypto/pubkey/random/prng.h"

namespace vantrel {
namespace {

// Numbers made mostly of the limbs that provoke carries and wrong quotient estimates.
class AwkwardNumbers {
public:
    // Six of the seven choices are extremes, and the random limb is the seventh. The top limb may
    // be zero, so the number can be shorter than asked, and a count of zero gives the number zero.
    mp_int next(size_t limbCount) {
        Limbs limbs(limbCount);
        for (Limb& limb : limbs) {
            const Limb choices[] = {0, 1, Limb{1} << 63, ~Limb{0} >> 1, ~Limb{0}, ~Limb{1}, random_()};
            limb = choices[random_() % std::size(choices)];
        }
        return mp_int(std::move(limbs));
    }

    // The top bit and the lowest bit are set separately and the random part fills those between,
    // so the result is odd and has exactly the given length. For 4 bits it is 8 + 2 * (0 to 3) +
    // 1, which is 9 to 15. It needs at least 2 bits, where the result is 3.
    mp_int oddOfBits(size_t bits) {
        return mp_int::powerOfTwo(bits - 1) + (next(bits / kLimbBits + 1) % mp_int::powerOfTwo(bits - 2) << 1) + 1;
    }

private:
    // The default seed makes each object produce the same sequence, so a failing round fails again
    // on the next run.
    std::mt19937_64 random_;
};

// Squares the power for half the exponent and multiplies by the base once more when the exponent
// is odd. For 3^5 modulo 100 the steps are 1, 3, 9 and then 9 * 9 * 3 = 243, which leaves 43. The
// base need not be reduced, but a zero exponent gives 1 without looking at the modulus, so the
// modulus must exceed 1.
mp_int plainPower(const mp_int& base, const mp_int& exponent, const mp_int& modulus) {
    if (exponent.isZero()) return 1;
    const mp_int half = plainPower(base, exponent >> 1, modulus);
    return half * half * (exponent.isOdd() ? base : 1) % modulus;
}

TEST(BigIntegers, DivisionUndoesMultiplication) {
    AwkwardNumbers numbers;
    for (size_t round = 0; round < 20'000; ++round) {
        // The periods 3, 8, 7 and 5 share no factor, so each mix of signs and lengths comes up
        // within 840 rounds. Every fifth divisor has no limbs and is zero, which must give no
        // result.
        const mp_int dividend = round % 3 == 0 ? -numbers.next(round % 8) : numbers.next(round % 8);
        const mp_int divisor = round % 7 == 0 ? -numbers.next(round % 5) : numbers.next(round % 5);
        const auto division = mp_int::divide(dividend, divisor);
        ASSERT_EQ(division.has_value(), !divisor.isZero());
        if (!division) continue;
        ASSERT_TRUE(division->quotient * divisor + division->remainder == dividend) << round;
        // The identity above holds for many quotients; the bound on the remainder and its sign
        // leave just one. Division rounds towards zero, so -7 / 2 is -3 with remainder -1.
        ASSERT_TRUE(division->remainder.magnitude() < divisor.magnitude()) << round;
        ASSERT_TRUE(division->remainder.isZero() || division->remainder.isNegative() == dividend.isNegative());
    }
}

TEST(BigIntegers, TextAndByteForms) {
    EXPECT_EQ(mp_toradix(mp_int::powerOfTwo(128), 10), "340282366920938463463374607431768211456");
    EXPECT_EQ(mp_toradix(mp_read_radix("-10000000000000000000000ff", 16), 16), "-10000000000000000000000FF");
    // Reading stops at the first character that is no digit of the base, and what came before it
    // counts.
    EXPECT_EQ(mp_toradix(mp_read_radix("12G4", 16), 16), "12");
    // Lower case is read in base 16 but ends the number in base 36, so only "FF" counts: 15 * 36 +
    // 15 = 555.
    EXPECT_EQ(mp_toradix(mp_read_radix("FFff", 36), 10), "555");
    EXPECT_EQ(mp_toradix(mp_read_radix("-0", 10), 10), "0");
    EXPECT_EQ(mp_toHexMin(0xABC), "0ABC");
    // The second argument is a minimum in bytes, not digits.
    EXPECT_EQ(mp_toHexMin(0x1F, 4), "0000001F");
    EXPECT_EQ(toHex(mp_int::fromBytes(fromHex("00000102030405060708090A")).toBytes()), "0102030405060708090A");
    // The content of a DER integer is signed, so a leading zero byte keeps 80 from reading as
    // negative. 7F needs none.
    EXPECT_EQ(toHex(mp_int(0x80).toIntegerContent()), "0080");
    EXPECT_EQ(toHex(mp_int(0x7F).toIntegerContent()), "7F");
    EXPECT_EQ(toHex(mp_int().toIntegerContent()), "");
}

TEST(BigIntegers, InversesAndUnusualModuli) {
    // -3 is 4 modulo 7, and 4 * 2 = 8 leaves 1. Below, 2 and 4 share a factor, so there is no
    // inverse.
    EXPECT_TRUE(mp_invmod(-mp_int(3), 7) == mp_int(2));
    EXPECT_FALSE(mp_invmod(2, 4));
    // A negative exponent raises the inverse: 3 * 5 = 15 leaves 1 modulo 7.
    EXPECT_TRUE(mp_exptmod(3, -mp_int(1), 7) == mp_int(5));
    // Montgomery arithmetic needs an odd modulus, so an even one has to be handled another way.
    EXPECT_TRUE(mp_exptmod(3, 5, 100) == mp_int(43));
    EXPECT_TRUE(mp_exptmod(3, 0, 1) == mp_int(0));
    EXPECT_FALSE(mp_exptmod(3, 5, 0));
    EXPECT_TRUE(mp_lcm(-mp_int(4), 6) == 12);
}

// The values go in and come out as plain residues, not in the form that enter gives. Zero has no
// inverse, and the field answers zero for it. kLimbs must be large enough for the prime: 4 for 256
// bits, 9 for 521.
template <size_t kLimbs>
void expectPublicInversesRight(const mp_int& prime) {
    const PrimeField<kLimbs> field(prime);
    AwkwardNumbers numbers;
    std::vector<mp_int> values = {1, 2, 3, prime - 1, prime - 2, mp_int::powerOfTwo(prime.bitCount() - 1)};
    for (int i = 0; i < 20; ++i) values.push_back(numbers.next(kLimbs) % prime);
    for (const mp_int& value : values) {
        const auto inverse = field.invertPublic(PrimeField<kLimbs>::toArray(value));
        const mp_int expected = value.isZero() ? mp_int(0) : mp_invmod(value, prime).value();
        EXPECT_TRUE(mp_int(Limbs(inverse.begin(), inverse.end())) == expected) << mp_toHexMin(value);
    }
}

TEST(BigIntegers, FieldSquaresAreProducts) {
    for (const char* hex : {"FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",     // P-256's prime
                            "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551",     // its order
                            "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F",     // secp256k1's prime
                            "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFED"}) {  // 2^255 - 19
        const mp_int prime = mp_read_radix(hex, 16);
        const PrimeField<4> field(prime);
        AwkwardNumbers numbers;
        std::vector<mp_int> values = {
            0, 1, 2, prime - 1, prime - 2, mp_int::powerOfTwo(254), mp_int::powerOfTwo(128) - 1};
        for (int i = 0; i < 200; ++i) values.push_back(numbers.next(4) % prime);
        for (const mp_int& value : values) {
            const auto element = field.enter(value);
            // This compares two routines of the field with each other; the next check, against
            // plain integers, catches a mistake they share.
            ASSERT_TRUE(field.square(element) == field.multiply(element, element)) << hex << " " << mp_toHexMin(value);
            ASSERT_TRUE(field.toInteger(field.square(element)) == value * value % prime)
                << hex << " " << mp_toHexMin(value);
        }
    }
}

TEST(BigIntegers, PublicInversesInPrimeFields) {
    expectPublicInversesRight<4>(
        mp_read_radix("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551", 16));  // P-256's order
    expectPublicInversesRight<9>(mp_int::powerOfTwo(521) - 1);
}

TEST(BigIntegers, EveryKernelAgreesWithPlainArithmetic) {
    AwkwardNumbers numbers;
    for (const size_t bits : {2, 64, 65, 384, 521, 960, 1024, 1038, 1039, 1246, 1247, 1536, 2048, 2078, 2079, 3000}) {
        for (size_t round = 0; round < 6; ++round) {
            // Round 0 uses a modulus of all ones and round 1 a base equal to -1. Later bases grow
            // with the round and can be far longer than the modulus, 80 limbs against 32 for 2048
            // bits in round 5, so enter has to reduce them. Rounds 0 and 4 have a zero exponent.
            const mp_int modulus = round == 0 ? mp_int::powerOfTwo(bits) - 1 : numbers.oddOfBits(bits);
            const mp_int base = round == 1 ? modulus - 1 : numbers.next(round * bits / 128);
            const mp_int exponent = numbers.next(round % 4);
            const mp_int expected = plainPower(base, exponent, modulus);
            const MontgomeryModulus best(modulus);
            const MontgomeryModulus portable(modulus, portableMontgomeryKernel());
            // The partner has about half the length, so powerPair must cope with two moduli of
            // different sizes.
            const MontgomeryModulus shorter(numbers.oddOfBits(bits / 2 + 1));
            const auto pair = powerPair({best, base, exponent}, {shorter, base, exponent});

            SCOPED_TRACE(bits);
            EXPECT_TRUE(portable.leave(portable.power(portable.enter(base), exponent, 0)) == expected);
            EXPECT_TRUE(best.leave(best.powerPublic(best.enter(base), exponent)) == expected);
            EXPECT_TRUE(best.leave(pair[0]) == expected);
            EXPECT_TRUE(pair[1] == shorter.power(shorter.enter(base), exponent, 0));
        }
    }
}

// The kernels alone, on residues that provoke every carry, each result checked against plain arithmetic.
TEST(BigIntegers, KernelProductsAndSquaresAreExact) {
    AwkwardNumbers numbers;
    for (const size_t bits : {960, 1024, 2048}) {
        for (size_t round = 0; round < 20; ++round) {
            const mp_int modulus = round == 0 ? mp_int::powerOfTwo(bits) - 1 : numbers.oddOfBits(bits);
            const size_t count = modulus.limbs().size();
            // A kernel returns a * b / R, where R is 2^(64 * count), so the expected value carries
            // the inverse of R. It exists because the modulus is odd.
            const mp_int radixInverse = mp_invmod(mp_int::powerOfTwo(kLimbBits * count), modulus).value();
            // The kernels work on count limbs, so a shorter value is filled up with zero limbs.
            const auto limbsOf = [count](const mp_int& value) {
                Limbs limbs(value.limbs().begin(), value.limbs().end());
                limbs.resize(count);
                return limbs;
            };
            for (size_t pair = 0; pair < 100; ++pair) {
                const mp_int a = pair == 0 ? modulus - 1 : numbers.next(count) % modulus;
                const mp_int b = pair == 1 ? modulus - 1 : numbers.next(count) % modulus;
                for (const MontgomeryKernel kernel : {portableMontgomeryKernel(), bestMontgomeryKernel(count)}) {
                    Limbs scratch(std::max(2 * count, kernel.scratchLimbs));
                    const MontgomeryWorkspace work{modulus.limbs().data(), negativeInverse(modulus.low64()),
                                                   negativeInverseHigh(modulus.limbs()[0], modulus.limbs()[1]), count,
                                                   scratch.data()};
                    Limbs product = limbsOf(a);
                    // The result overwrites the first operand, so this also checks that a kernel
                    // may work in place.
                    kernel.multiply(product.data(), product.data(), limbsOf(b).data(), work);
                    Limbs square = limbsOf(a);
                    kernel.square(square.data(), square.data(), work);
                    ASSERT_TRUE(mp_int(product) == a * b * radixInverse % modulus) << bits << " bits, " << round;
                    ASSERT_TRUE(mp_int(square) == a * a * radixInverse % modulus) << bits << " bits, " << round;
                }
            }
        }
    }
}

TEST(BigIntegers, Primes) {
    for (const uint64_t prime : {2, 1619, 1621, 16381, 16411}) EXPECT_TRUE(mp_prime_is_prime(prime)) << prime;
    // 561 = 3 * 11 * 17 is a Carmichael number, which passes the Fermat test for every base
    // coprime to it. The square of 1621 has no small factor to give it away.
    for (const uint64_t composite : {0L, 1L, 561L, 1621L * 1621}) {
        EXPECT_FALSE(mp_prime_is_prime(composite)) << composite;
    }
    // This one fools all bases up to 19.
    EXPECT_TRUE(mp_prime_is_prime(341550071728321, 8));
    // The ninth prime base, 23, exposes it.
    EXPECT_FALSE(mp_prime_is_prime(341550071728321, 9));
    EXPECT_TRUE(firstPrimeFrom(mp_int::powerOfTwo(128) + 1, 2) == mp_int::powerOfTwo(128) + 51);
    // The step of 2 keeps the candidates odd: 115 to 125 are all composite, so 127 is the first
    // prime.
    EXPECT_TRUE(firstPrimeFrom(115, 2) == 127);
}

TEST(BigIntegers, RandomValuesAreNotBiasedByReduction) {
    int small = 0;
    // A random byte reduced modulo 192 would hit the values below 64 twice as often as the others,
    // giving about 3000 here instead of 2000. The tolerance of 300 is about eight standard
    // deviations, so chance alone hardly ever fails the test.
    for (int i = 0; i < 6000; ++i) small += randomInRange(0, 192) < 64;
    EXPECT_NEAR(small, 2000, 300);
}

}  // namespace
}  // namespace vantrel
