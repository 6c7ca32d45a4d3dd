/*
 * Adds, doubles, decodes and encodes points of edwards25519 and multiplies them by scalars. Both
 * multiplications cut the scalar into signed digits, look up a precomputed multiple for each digit
 * and sum these with add, which takes its second point as an Addend. baseTimes gives each digit a
 * table row of its own and selects by mask; timesPublic keeps one row, doubles between digits and
 * branches on them. An addition reads t of its first point, so whatever feeds add must leave t
 * correct.
 */
#include "crypto/pubkey/ed25519/edwards_point.h"

namespace vantrel {
namespace {

using Field = Field25519;

constexpr Field kOne = Field::small(1);
constexpr size_t kScalarBits = 255;
constexpr uint8_t kSignBit = 0x80;

// A width of 4 gives magnitudes up to 8 and a width of 5 up to 16, so 2^(width - 1) multiples are
// enough: negation covers the signs, and zero has no entry.
constexpr size_t kBaseWidth = 4;
constexpr size_t kBaseDigits = signedDigitCount(kScalarBits, kBaseWidth);
constexpr size_t kBaseMultiples = size_t{1} << (kBaseWidth - 1);
constexpr size_t kPointWidth = 5;
constexpr size_t kPointMultiples = size_t{1} << (kPointWidth - 1);

struct Constants {
    Field d = -Field::small(121665) * Field::small(121666).inverted();
    Field twiceD = d + d;
    // 2^((p - 5) / 8), squared and doubled, is 2^((p - 1) / 4); its square is -1, because 2 has no
    // square root modulo this prime.
    Field rootOfMinusOne = Field::small(2).rootCandidate().squared() * Field::small(2);
};

const Constants& constants() {
    static const Constants computed;
    return computed;
}

// What an addition needs of its second point, apart from z.
struct Addend {
    // The defaults describe the neutral point (0, 1), so adding an untouched Addend changes
    // nothing.
    Field sum = kOne;         // y + x
    Field difference = kOne;  // y - x
    Field product;            // 2 d t

    static Addend of(const EdwardsPoint& p) { return {p.y + p.x, p.y - p.x, p.t * constants().twiceD}; }
    // The negative of (x, y) is (-x, y), which swaps y + x with y - x and turns the sign of t.
    Addend operator-() const { return {difference, sum, -product}; }
    void copyIf(Limb mask, const Addend& other) {
        sum.copyIf(mask, other.sum);
        difference.copyIf(mask, other.difference);
        product.copyIf(mask, other.product);
    }
};

// The letters are those of RFC 8032 5.1.4; `zz` is the product of the z of both points.
EdwardsPoint add(const EdwardsPoint& p, const Addend& q, const Field& zz) {
    // These formulas also hold for equal points and for the neutral one, so callers need no
    // special cases.
    const Field a = (p.y - p.x) * q.difference;
    const Field b = (p.y + p.x) * q.sum;
    const Field c = p.t * q.product;
    const Field d = zz + zz;
    const Field e = b - a;
    const Field f = d - c;
    const Field g = d + c;
    const Field h = b + a;
    return {e * f, g * h, f * g, e * h};
}

// Doubling does not read t, so only the last round computes it.
EdwardsPoint doubled(EdwardsPoint p, size_t times) {
    for (size_t round = 1; round <= times; ++round) {
        const Field a = p.x.squared();
        const Field b = p.y.squared();
        const Field zz = p.z.squared();
        const Field h = a + b;
        const Field e = h - (p.x + p.y).squared();
        const Field g = a - b;
        const Field f = zz + zz + g;
        p.x = e * f;
        p.y = g * h;
        p.z = f * g;
        if (round == times) p.t = e * h;
    }
    return p;
}

EdwardsPoint normalised(const EdwardsPoint& p) {
    const Field inverse = p.z.inverted();
    // t scales like x and y, since t / z is (x / z)(y / z).
    return {p.x * inverse, p.y * inverse, kOne, p.t * inverse};
}

// Row i holds 1 to 8 times 16^i B, with z = 1.
using BaseTable = std::array<std::array<Addend, kBaseMultiples>, kBaseDigits>;

BaseTable makeBaseTable() {
    const Field baseY = Field::small(4) * Field::small(5).inverted();
    // The encoded y has its top bit clear, which selects the even x of the base point.
    EdwardsPoint unit = EdwardsPoint::decode(baseY.toBytes()).value();
    BaseTable table;
    for (auto& row : table) {
        EdwardsPoint multiple;
        for (Addend& entry : row) {
            multiple = add(multiple, Addend::of(unit), multiple.z * unit.z);
            // With z = 1 in the table, baseTimes can pass its own z as `zz` and save a product.
            entry = Addend::of(normalised(multiple));
        }
        // The row ends at 8 times its unit, so one doubling gives 16 times, the unit of the next
        // row.
        unit = doubled(multiple, 1);
    }
    return table;
}

}  // namespace

// RFC 8032 5.1.3, except that encodings which are not canonical are taken too.
std::optional<EdwardsPoint> EdwardsPoint::decode(std::span<const uint8_t, 32> encoded) {
    const Field y = Field::fromBytes(encoded);
    const Field yy = y.squared();
    const Field u = yy - kOne;
    const Field v = constants().d * yy + kOne;
    const Field vCubed = v.squared() * v;
    // The candidate for the root of u / v is u v^3 (u v^7)^((p - 5) / 8), which needs no
    // inversion. Then v x^2 is u, or -u, which the root of -1 corrects, or there is no root.
    Field x = u * vCubed * (u * vCubed.squared() * v).rootCandidate();
    if (v * x.squared() != u) x = x * constants().rootOfMinusOne;
    if (v * x.squared() != u) return std::nullopt;
    if (x.isOdd() != ((encoded.back() & kSignBit) != 0)) x = x * -kOne;  // a product, to keep the limbs small
    return EdwardsPoint{x, y, kOne, x * y};
}

std::array<uint8_t, 32> EdwardsPoint::encode() const {
    const EdwardsPoint affine = normalised(*this);
    auto encoded = affine.y.toBytes();
    // y is below 2^255, so its top bit is free for the parity of x.
    encoded.back() |= affine.x.isOdd() * kSignBit;
    return encoded;
}

EdwardsPoint EdwardsPoint::baseTimes(const Scalar& scalar) {
    static const BaseTable table = makeBaseTable();
    EdwardsPoint result;
    for (size_t index = 0; index < kBaseDigits; ++index) {
        const SignedDigit digit = signedDigitAt(scalar, index, kBaseWidth);
        Addend term;
        // Reads the whole row whatever the digit is. Magnitude 0 matches no entry and leaves the
        // neutral term; digit -3 at index 2 picks 3 * 256 B, which the next line negates.
        for (size_t i = 0; i < kBaseMultiples; ++i) term.copyIf(maskIfEqual(i + 1, digit.magnitude), table[index][i]);
        term.copyIf(digit.negativeMask, -term);
        result = add(result, term, result.z);
    }
    return result;
}

EdwardsPoint EdwardsPoint::timesPublic(const Scalar& scalar) const {
    std::array<Addend, kPointMultiples> multiples{Addend::of(*this)};
    // The multiples are not normalised, so each needs its z kept for the addition.
    std::array<Field, kPointMultiples> zOfMultiples{z};
    EdwardsPoint multiple = *this;
    for (size_t i = 1; i < kPointMultiples; ++i) {
        multiple = add(multiple, multiples[0], multiple.z * z);
        multiples[i] = Addend::of(multiple);
        zOfMultiples[i] = multiple.z;
    }
    EdwardsPoint result;
    for (size_t index = signedDigitCount(kScalarBits, kPointWidth); index-- > 0;) {
        if (const SignedDigit digit = signedDigitAt(scalar, index, kPointWidth); digit.magnitude != 0) {
            const Addend& term = multiples[digit.magnitude - 1];
            result = add(result, digit.negativeMask != 0 ? -term : term, result.z * zOfMultiples[digit.magnitude - 1]);
        }
        // Five doublings multiply by 32 before the next lower digit: digits 2 and -1 give 2P, 64P,
        // then 63P.
        if (index > 0) result = doubled(result, kPointWidth);
    }
    return result;
}

EdwardsPoint EdwardsPoint::operator-(const EdwardsPoint& other) const {
    return add(*this, -Addend::of(other), z * other.z);
}

EdwardsPoint::Scalar loadScalar25519(const uint8_t* bytes) {
    EdwardsPoint::Scalar scalar;
    for (size_t i = 0; i < scalar.size(); ++i) scalar[i] = loadLe64(bytes + i * kLimbBytes);
    return scalar;
}

EdwardsPoint::Scalar loadClampedScalar25519(const uint8_t* bytes) {
    constexpr Limb kCofactor = 8;
    constexpr Limb kTopBit = Limb{1} << ((kScalarBits - 1) % kLimbBits);
    EdwardsPoint::Scalar scalar = loadScalar25519(bytes);
    // 32 bytes of 0xFF end up with 0xF8 as the first and 0x7F as the last.
    scalar.front() &= ~(kCofactor - 1);
    scalar.back() = (scalar.back() & (kTopBit - 1)) | kTopBit;
    return scalar;
}

}  // namespace vantrel
