/*
 * Multiplies, squares, inverts and converts integers modulo 2^255 - 19. Products are gathered in
 * five wide columns, where whatever lies at 2^255 or above is folded back times 19, and carried
 * then brings the columns down to limbs of little more than 51 bits. Roots and inverses are fixed
 * chains of these products, with no branch on the value. Only toBytes gives the one representation
 * below the prime, so comparison and parity go through it.
 */
#include "crypto/pubkey/ed25519/field25519.h"

namespace vantrel {
namespace {

constexpr size_t kRadixBits = Field25519::kRadixBits;
constexpr Limb kLimbMask = Field25519::kLimbMask;
constexpr Limb kWrap = Field25519::kWrap;

[[gnu::always_inline]] inline DoubleLimb wide(Limb a, Limb b) {
    // Widened before the product, which would otherwise lose its high half.
    return DoubleLimb{a} * b;
}

// Two passes in which the five carries do not wait for each other.
[[gnu::always_inline]] inline Field25519 carried(DoubleLimb c0, DoubleLimb c1, DoubleLimb c2, DoubleLimb c3,
                                                 DoubleLimb c4) {
    const auto low = [](auto column) { return static_cast<Limb>(column) & kLimbMask; };
    const auto high = [](auto column) { return static_cast<Limb>(column >> kRadixBits); };
    // For factor limbs below 2^54, c4 stays below 5 * 2^108, as none of its terms is folded. So 19
    // times its high part is below 95 * 2^57 and still fits a limb.
    const Limb r0 = low(c0) + kWrap * high(c4);
    const Limb r1 = low(c1) + high(c0);
    const Limb r2 = low(c2) + high(c1);
    const Limb r3 = low(c3) + high(c2);
    const Limb r4 = low(c4) + high(c3);
    return {
        {low(r0) + kWrap * high(r4), low(r1) + high(r0), low(r2) + high(r1), low(r3) + high(r2), low(r4) + high(r3)}};
}

Field25519 squaredTimes(Field25519 value, int times) {
    for (int i = 0; i < times; ++i) value = value.squared();
    return value;
}

// z^(2^250 - 1); onesN is the power whose exponent is N one bits.
Field25519 powerOf250Ones(const Field25519& z) {
    // N squarings append N zero bits to the exponent, and the product with onesN fills them:
    // binary 11 becomes 1100, then 1111.
    const Field25519 ones2 = z.squared() * z;
    const Field25519 ones4 = squaredTimes(ones2, 2) * ones2;
    const Field25519 ones5 = ones4.squared() * z;
    const Field25519 ones10 = squaredTimes(ones5, 5) * ones5;
    const Field25519 ones25 = squaredTimes(squaredTimes(ones10, 10) * ones10, 5) * ones5;
    const Field25519 ones50 = squaredTimes(ones25, 25) * ones25;
    const Field25519 ones100 = squaredTimes(ones50, 50) * ones50;
    return squaredTimes(squaredTimes(ones100, 100) * ones100, 50) * ones50;
}

}  // namespace

Field25519 Field25519::fromBytes(std::span<const uint8_t, 32> bytes) {
    const Limb words[] = {loadLe64(&bytes[0]), loadLe64(&bytes[8]), loadLe64(&bytes[16]), loadLe64(&bytes[24])};
    Field25519 value;
    // The last limb takes bits 204 to 254. A value from the prime upwards is kept as it is, for
    // toBytes to reduce.
    for (size_t i = 0; i < kLimbCount; ++i) value.limbs[i] = bitsAt(words, i * kRadixBits, kRadixBits);
    return value;
}

std::array<uint8_t, 32> Field25519::toBytes() const {
    auto value = carried(limbs[0], limbs[1], limbs[2], limbs[3], limbs[4]).limbs;
    // The value is now below twice the prime, and reaches it exactly when adding 19 reaches 2^255.
    Limb excess = kWrap;
    for (const Limb limb : value) excess = (limb + excess) >> kRadixBits;
    // Adding 19 and dropping the carry out of the last limb subtracts the prime: 2^255 - 19 itself
    // becomes 0. With no excess the loop only settles the limbs.
    Limb carry = kWrap * excess;
    for (Limb& limb : value) {
        carry += limb;
        limb = carry & kLimbMask;
        carry >>= kRadixBits;
    }
    std::array<uint8_t, 32> bytes;
    for (size_t i = 0; i + 1 < kLimbCount; ++i) {
        const size_t written = i * (kLimbBits - kRadixBits);  // of this limb, by the word before
        // For i = 1, the word before took 13 bits of limb 1; its other 38 go lowest, and limb 2 is
        // shifted by 38 to follow them.
        storeLe64(&bytes[i * kLimbBytes], value[i] >> written | value[i + 1] << (kRadixBits - written));
    }
    return bytes;
}

Field25519 Field25519::operator*(const Field25519& other) const {
    const auto [a0, a1, a2, a3, a4] = limbs;
    const auto [b0, b1, b2, b3, b4] = other.limbs;
    // A product of limbs whose indices add up to 5 or more is worth a multiple of 2^255, so one
    // factor takes the 19 beforehand.
    const Limb w1 = kWrap * b1;
    const Limb w2 = kWrap * b2;
    const Limb w3 = kWrap * b3;
    const Limb w4 = kWrap * b4;
    return carried(wide(a0, b0) + wide(a1, w4) + wide(a2, w3) + wide(a3, w2) + wide(a4, w1),
                   wide(a0, b1) + wide(a1, b0) + wide(a2, w4) + wide(a3, w3) + wide(a4, w2),
                   wide(a0, b2) + wide(a1, b1) + wide(a2, b0) + wide(a3, w4) + wide(a4, w3),
                   wide(a0, b3) + wide(a1, b2) + wide(a2, b1) + wide(a3, b0) + wide(a4, w4),
                   wide(a0, b4) + wide(a1, b3) + wide(a2, b2) + wide(a3, b1) + wide(a4, b0));
}

Field25519 Field25519::squared() const {
    const auto [a0, a1, a2, a3, a4] = limbs;
    const Limb w3 = kWrap * a3;
    const Limb w4 = kWrap * a4;
    // Each pair of equal cross products is one product with a doubled factor, which makes 15
    // multiplications instead of 25.
    return carried(
        wide(a0, a0) + wide(2 * a1, w4) + wide(2 * a2, w3),  //
        wide(2 * a0, a1) + wide(2 * a2, w4) + wide(a3, w3), wide(2 * a0, a2) + wide(a1, a1) + wide(2 * a3, w4),
        wide(2 * a0, a3) + wide(2 * a1, a2) + wide(a4, w4), wide(2 * a0, a4) + wide(2 * a1, a3) + wide(a2, a2));
}

// (p - 5) / 8 is 2^252 - 3.
Field25519 Field25519::rootCandidate() const {
    // 4 (2^250 - 1) + 1 is 2^252 - 3.
    return squaredTimes(powerOf250Ones(*this), 2) * *this;
}

// p - 2 is 8 (p - 5) / 8 + 3.
Field25519 Field25519::inverted() const {
    // By Fermat's theorem the power p - 2 is the inverse. Three squarings give 8 (2^252 - 3), and
    // the cube adds the 3.
    return squaredTimes(rootCandidate(), 3) * (squared() * *this);
}

}  // namespace vantrel
