/*
 * Multiplies points of one curve by scalars, and does the arithmetic of ECDSA on top of that, with
 * number arrays sized at compile time. Points are held in Jacobian coordinates, so adding and
 * doubling need no inversion; one at the end brings back x and y. Secret scalars go through
 * multiplyBaseBy and multiplyBy, which read whole table rows and do not skip zero digits, while
 * public ones take the faster multiplyBasePublic and multiplyPublic. The table for the base point
 * is built on first use under a once_flag, and is only read after that, so threads can share an
 * engine.
 */
#include "crypto/pubkey/ecc/ecc_engine.h"

#include <mutex>
#include <vector>

#include "crypto/pubkey/bignum/prime_field.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vantrel {
namespace {

// Digit widths of the two multiplications; a table holds the multiples 1 to 2^(width - 1) of a point.
constexpr size_t kBaseWidth = 6;
// Digits are signed and a negative one uses the negated point, so 32 multiples serve digits from
// -32 to 32. Zero needs no entry.
constexpr size_t kBaseMultiples = size_t{1} << (kBaseWidth - 1);
constexpr size_t kPointWidth = 5;
constexpr size_t kPointMultiples = size_t{1} << (kPointWidth - 1);
// For public scalars: the odd multiples 1 to 2^(width - 1) - 1.
constexpr size_t kPublicWidth = 5;
// Eight entries: 1, 3, 5 and so on to 15 times the point.
constexpr size_t kPublicMultiples = size_t{1} << (kPublicWidth - 2);

// Doubling is cheaper for the two values of a that the standards prefer.
enum class CoefficientA { Zero, MinusThree, Other };

CoefficientA classifyA(const _vnEccCurve& curve) {
    if (curve.a.isZero()) {
        return CoefficientA::Zero;
    }
    // A coefficient of -3 is stored modulo p, as p - 3.
    return curve.a + 3 == curve.p ? CoefficientA::MinusThree : CoefficientA::Other;
}

// Entry `wanted` - 1 of a table, or zeros for 0. Reads every entry, so that the cache does not tell which one it was.
template <size_t kWords>
std::array<Limb, kWords> pickPortably(const std::array<Limb, kWords>* entries, size_t count, Limb wanted) {
    std::array<Limb, kWords> chosen{};
    for (size_t i = 0; i < count; ++i) {
        // The mask is all ones for the wanted entry and zero for the others. As i + 1 starts at 1,
        // a wanted 0 matches nothing and leaves zeros.
        const Limb mask = maskIfEqual(i + 1, wanted);
#pragma GCC unroll 18
        for (size_t word = 0; word < kWords; ++word) {
            chosen[word] |= entries[i][word] & mask;
        }
    }
    return chosen;
}

#if defined(__x86_64__)
// The same with the sums in vector registers.
template <size_t kWords>
[[gnu::target("avx2")]] std::array<Limb, kWords> pickAvx2(const std::array<Limb, kWords>* entries, size_t count,
                                                          Limb wanted) {
    // A register holds four 64-bit words, so kWords must be a multiple of 4; pickMultiple makes
    // sure of it.
    constexpr size_t kVectors = kWords / 4;
    __m256i sums[kVectors] = {};
    for (size_t i = 0; i < count; ++i) {
        const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(maskIfEqual(i + 1, wanted)));
        for (size_t v = 0; v < kVectors; ++v) {
            sums[v] |= _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries[i].data() + 4 * v)) & mask;
        }
    }
    std::array<Limb, kWords> chosen;
    for (size_t v = 0; v < kVectors; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(chosen.data() + 4 * v), sums[v]);
    }
    return chosen;
}
#endif

template <size_t kWords>
std::array<Limb, kWords> pickMultiple(const std::array<Limb, kWords>* entries, size_t count, Limb wanted) {
#if defined(__x86_64__)
    // An entry has two coordinates, so curves of 4, 6 or 8 limbs qualify with 8, 12 or 16 words,
    // while 3, 5 and 9 limbs take the portable way.
    if constexpr (kWords % 4 == 0) {
        if (cpuFeatures().avx2) return pickAvx2(entries, count, wanted);
    }
#endif
    return pickPortably(entries, count, wanted);
}

template <size_t kLimbs>
class FixedSizeEngine final : public EccEngine {
public:
    explicit FixedSizeEngine(const _vnEccCurve& curve)
        : field_(curve.p),
          scalars_(curve.order),
          prime_(curve.p),
          order_(curve.order),
          orderBits_(curve.order.bitCount()),
          kindOfA_(classifyA(curve)),
          a_(field_.enter(curve.a)),
          b_(field_.enter(curve.b)),
          base_(enter(curve.base)) {}

    bool satisfiesEquation(const _vnEccPoint& point) const override {
        const Point p = enter(point);
        // The right side is computed as (x^2 + a) x + b, which saves a multiplication.
        return field_.square(p.y) == field_.add(field_.multiply(field_.add(field_.square(p.x), a_), p.x), b_);
    }

    std::optional<_vnEccPoint> multiplyBase(const mp_int& scalar) const override {
        // The temporary SecretScalar lives to the end of the statement, so it is wiped after the
        // multiplication and not before. A multiple at infinity comes back as nothing.
        return leave(multiplyBaseBy(SecretScalar(scalar).limbs));
    }

    std::optional<_vnEccPoint> pointMultiply(const mp_int& scalar, const _vnEccPoint& point) const override {
        return leave(multiplyBy(SecretScalar(scalar).limbs, enter(point)));
    }

    // The point's z is never zero here, since k G is not at infinity.
    Nonce signingNonce(const mp_int& k) const override {
        const SecretScalar scalar(k);
        const Point point = multiplyBaseBy(scalar.limbs);
        // Inverts z modulo p and k modulo the order in one call. The x returned below is the
        // affine one, less than p and not reduced modulo the order.
        const auto [zInverse, inverseOfK] = field_.invertSideBySide(point.z, scalars_, scalars_.enter(scalar.limbs));
        return {field_.toInteger(field_.multiply(point.x, field_.square(zInverse))), scalars_.toInteger(inverseOfK)};
    }

    mp_int signatureProof(const mp_int& e, const mp_int& d, const mp_int& r, const mp_int& inverseOfK) const override {
        // s = (e + d r) / k modulo the order, with 1 / k as signingNonce returned it.
        const Element sum = scalars_.add(scalars_.enter(e), scalars_.multiply(scalars_.enter(d), scalars_.enter(r)));
        return scalars_.toInteger(scalars_.multiply(sum, scalars_.enter(inverseOfK)));
    }

    std::optional<bool> signatureMatches(const mp_int& e, const _vnEccPoint& publicPoint, const mp_int& r,
                                         const mp_int& s) const override {
        // A plain number times an element in Montgomery form is a plain number again.
        const Element inverse = scalars_.enter(scalars_.invertPublic(Field::toArray(s)));
        // u1 = e / s and u2 = r / s. The signature matches if the x of u1 G + u2 Q, with Q the
        // public point, is r modulo the order.
        const Element u1 = scalars_.multiply(Field::toArray(e), inverse);
        const Element u2 = scalars_.multiply(Field::toArray(r), inverse);
        const Point sum = add(multiplyBasePublic(u1), multiplyPublic(u2, enter(publicPoint)));
        // The point at infinity has no x to compare.
        if (Field::maskIfZeroElement(sum.z) != 0) return std::nullopt;
        return hasX(sum, r);
    }

private:
    using Field = PrimeField<kLimbs>;
    using Element = typename Field::Element;

    // Jacobian coordinates: (x / z^2, y / z^3), or infinity for z = 0.
    struct Point {
        Element x{};
        Element y{};
        // Zero by default, so a new Point is infinity, the neutral start for the sums below.
        Element z{};

        void copyIf(Limb mask, const Point& other) {
            Field::copyIf(mask, x, other.x);
            Field::copyIf(mask, y, other.y);
            Field::copyIf(mask, z, other.z);
        }
    };

    // x, then y: one array, which the compiler scans with vector instructions.
    using AffinePoint = std::array<Limb, 2 * kLimbs>;

    struct SecretScalar {
        explicit SecretScalar(const mp_int& value) : limbs(Field::toArray(value)) {}
        // An ordinary clearing of an object that is about to die may be optimised away.
        ~SecretScalar() { secureWipe(limbs.data(), sizeof limbs); }
        Element limbs;
    };

    Point enter(const _vnEccPoint& point) const { return {field_.enter(point.x), field_.enter(point.y), field_.one()}; }

    std::optional<_vnEccPoint> leave(const Point& point) const {
        if (Field::maskIfZeroElement(point.z) != 0) {
            return std::nullopt;
        }
        const Point affine = normalise(point, field_.invert(point.z));
        return _vnEccPoint{field_.toInteger(affine.x), field_.toInteger(affine.y)};
    }

    // Takes the inverse of z from the caller, so that buildBaseTable can share one inversion among
    // all its points.
    Point normalise(const Point& point, const Element& zInverse) const {
        const Element squared = field_.square(zInverse);
        return {field_.multiply(point.x, squared), field_.multiply(point.y, field_.multiply(squared, zInverse)),
                field_.one()};
    }

    // 3 x^2 + a z^4, the numerator of the tangent's slope.
    Element tangentSlope(const Point& p) const {
        const Field& f = field_;
        if (kindOfA_ == CoefficientA::MinusThree) {
            const Element zz = f.square(p.z);
            // For a = -3 the sum factors into 3 (x - z^2)(x + z^2), which takes one squaring and
            // one multiplication.
            const Element third = f.multiply(f.subtract(p.x, zz), f.add(p.x, zz));
            return f.add(f.twice(third), third);
        }
        const Element xx = f.square(p.x);
        const Element slope = f.add(f.twice(xx), xx);
        return kindOfA_ == CoefficientA::Zero ? slope : f.add(slope, f.multiply(a_, f.square(f.square(p.z))));
    }

    // On y^2 = x^3 + 2x + 2 modulo 17, doubling (5, 1) with z = 1 gives slope 9, fourXyy 3, x = 81
    // - 6 = 7, y = 9 * (3 - 7) - 8 = 7 and z = 2. Dividing by 4 and 8 gives (6, 3). Infinity needs
    // no special case, since z = 0 stays 0.
    Point twice(const Point& p) const {
        const Field& f = field_;
        const Element twoYy = f.twice(f.square(p.y));
        const Element slope = tangentSlope(p);
        const Element fourXyy = f.twice(f.multiply(p.x, twoYy));
        const Element x = f.subtract(f.square(slope), f.twice(fourXyy));
        const Element eightYyyy = f.twice(f.square(twoYy));
        const Element z = f.twice(f.multiply(p.y, p.z));
        return {x, f.subtract(f.multiply(slope, f.subtract(fourXyy, x)), eightYyyy), z};
    }

    // p + q, given `scaled`: p's x and y over the z of q as well, and the product of the two z.
    Point addScaled(const Point& p, const Point& scaled, const Point& q) const {
        const Field& f = field_;
        const Element zz = f.square(p.z);
        const Element zq = f.multiply(q.y, p.z);
        // `run` and `rise` are the differences of x and y over a common denominator. Opposite
        // points have a run of 0 and a rise that is not, so the sum gets z = 0, which is infinity,
        // without a branch.
        const Element run = f.subtract(f.multiply(q.x, zz), scaled.x);
        const Element rise = f.subtract(f.multiply(zq, zz), scaled.y);
        const Limb pIsInfinite = Field::maskIfZeroElement(p.z);
        const Limb qIsInfinite = Field::maskIfZeroElement(q.z);
        // Equal points. The branch is safe: a multiplication gets here for a handful of scalars in all.
        if ((Field::maskIfZeroElement(run) & Field::maskIfZeroElement(rise) & ~pIsInfinite & ~qIsInfinite) != 0) {
            return twice(p);
        }
        const Element runSquared = f.square(run);
        const Element riseSquared = f.square(rise);
        const Element runCubed = f.multiply(runSquared, run);
        const Element v = f.multiply(scaled.x, runSquared);
        // On the curve y^2 = x^3 + 2x + 2 modulo 17, (5, 1) + (6, 3) has run 1, rise 2 and v 5, so
        // x = 4 - 1 - 10 = 10 and y = 2 * (5 - 10) - 1 = 6.
        Point sum;
        sum.z = f.multiply(scaled.z, run);
        sum.x = f.subtract(f.subtract(riseSquared, runCubed), f.twice(v));
        sum.y = f.subtract(f.multiply(rise, f.subtract(v, sum.x)), f.multiply(scaled.y, runCubed));
        // The formulas are wrong if either point is infinite, so the other point then replaces the
        // sum. It is computed all the same, which keeps the work equal. If both are infinite, the
        // result is too.
        sum.copyIf(pIsInfinite, q);
        sum.copyIf(qIsInfinite, p);
        return sum;
    }

    Point add(const Point& p, const Point& q) const {
        const Field& f = field_;
        const Element zz = f.square(q.z);
        return addScaled(p, {f.multiply(p.x, zz), f.multiply(f.multiply(p.y, q.z), zz), f.multiply(p.z, q.z)}, q);
    }

    // For a q whose z is 1 or 0.
    Point addAffine(const Point& p, const Point& q) const { return addScaled(p, p, q); }

    // Fills the span with 1, 2, 3 ... times the point.
    void fillMultiples(std::span<Point> multiples, const Point& point) const {
        multiples[0] = point;
        for (size_t i = 1; i < multiples.size(); ++i) {
            // Entry i holds i + 1 times the point. 6 P at i = 5 is twice entry 2, which is 3 P; 5
            // P at i = 4 is 4 P + P. Doubling the even ones keeps equal points out of add.
            multiples[i] = i % 2 == 1 ? twice(multiples[i / 2]) : add(multiples[i - 1], point);
        }
    }

    Point multiplyBy(const Element& scalar, const Point& point) const {
        std::array<Point, kPointMultiples> multiples;
        fillMultiples(multiples, point);
        Point result;
        const size_t digits = signedDigitCount(orderBits_, kPointWidth);
        for (size_t index = digits; index-- > 0;) {
            // Moves the result up by one digit of 5 bits, except before the first digit, when it
            // is still infinity. For the scalar 20 the digits are 1 and -12: P becomes 32 P, and
            // 32 P - 12 P is 20 P.
            for (size_t i = 0; i < kPointWidth && index + 1 < digits; ++i) {
                result = twice(result);
            }
            const SignedDigit digit = signedDigitAt(scalar, index, kPointWidth);
            Point term;
            for (size_t i = 0; i < multiples.size(); ++i) {
                // Goes through every entry, so that memory access does not show the digit. A digit
                // of 0 leaves the term at infinity, and adding it changes nothing.
                term.copyIf(maskIfEqual(i + 1, digit.magnitude), multiples[i]);
            }
            // The negation is computed for either sign, and the mask decides whether it is used.
            Field::copyIf(digit.negativeMask, term.y, field_.negate(term.y));
            result = add(result, term);
        }
        return result;
    }

    // Whether x / z^2 is `x` modulo the order, where x is below p: without an inversion.
    bool hasX(const Point& point, const mp_int& x) const {
        const Element zz = field_.square(point.z);
        // r was reduced modulo the order, so the real x may be r plus a multiple of it. With p =
        // 23, an order of 19 and r = 2, both 2 and 21 are tried. Multiplying the candidate by z^2
        // avoids dividing x.
        for (mp_int candidate = x; candidate < prime_; candidate = candidate + order_) {
            if (field_.multiply(field_.enter(candidate), zz) == point.x) return true;
        }
        return false;
    }

    // The digits of the width-w non-adjacent form, least significant first: each is zero or odd and below 2^(w-1) in
    // magnitude, and the w - 1 after a nonzero digit are zero.
    static std::array<int8_t, kLimbs * kLimbBits + 1> nonAdjacentDigits(const Element& scalar) {
        constexpr Limb kModulus = Limb{1} << kPublicWidth;
        // The extra limb catches the carry when a negative digit rounds the scalar up past its top
        // limb, and the digits have one more place for the same reason.
        std::array<Limb, kLimbs + 1> rest{};
        std::copy(scalar.begin(), scalar.end(), rest.begin());
        std::array<int8_t, kLimbs * kLimbBits + 1> digits{};
        for (int8_t& digit : digits) {
            if ((rest[0] & 1) != 0) {
                // The lowest five bits, taken as a signed number, are the digit; removing it
                // leaves a multiple of 32. For 27 the digit is -5 and the rest 32, so four zeros
                // and a 1 follow: 32 - 5 = 27.
                const Limb low = rest[0] & (kModulus - 1);
                // Taking away a negative digit adds to the rest, which may carry.
                const Limb addend = low >= kModulus / 2 ? kModulus - low : 0;
                digit = static_cast<int8_t>(addend != 0 ? -static_cast<int>(addend) : static_cast<int>(low));
                rest[0] -= addend != 0 ? 0 : low;
                uint8_t carry = 0;
                rest[0] = addWithCarry(rest[0], addend, carry);
                for (size_t i = 1; i < rest.size(); ++i) rest[i] = addWithCarry(rest[i], 0, carry);
            }
            // Halves the rest, with the lowest bit of each limb moving into the one below.
            for (size_t i = 0; i + 1 < rest.size(); ++i) rest[i] = rest[i] >> 1 | rest[i + 1] << (kLimbBits - 1);
            rest.back() >>= 1;
        }
        return digits;
    }

    // Variable time, for a public scalar.
    Point multiplyPublic(const Element& scalar, const Point& point) const {
        std::array<Point, kPublicMultiples> oddMultiples;
        oddMultiples[0] = point;
        const Point doubled = twice(point);
        for (size_t i = 1; i < oddMultiples.size(); ++i) oddMultiples[i] = add(oddMultiples[i - 1], doubled);
        const auto digits = nonAdjacentDigits(scalar);
        size_t index = digits.size();
        while (index > 0 && digits[index - 1] == 0) --index;
        Point result;
        for (; index-- > 0;) {
            result = twice(result);
            if (const int digit = digits[index]; digit != 0) {
                // Entry i holds 2i + 1 times the point, so halving the magnitude finds it: 5 / 2 =
                // 2 is the entry of 5 P.
                Point term = oddMultiples[static_cast<size_t>(std::abs(digit)) / 2];
                if (digit < 0) term.y = field_.negate(term.y);
                result = add(result, term);
            }
        }
        return result;
    }

    // The rows of multiples of the base point again, looked up directly.
    Point multiplyBasePublic(const Element& scalar) const {
        std::call_once(baseTableBuilt_, [this] { buildBaseTable(); });
        Point result;
        for (size_t row = 0; row < baseTable_.size() / kBaseMultiples; ++row) {
            const SignedDigit digit = signedDigitAt(scalar, row, kBaseWidth);
            if (digit.magnitude == 0) continue;
            // A row starts with the multiple 1, hence the - 1. Zero digits were skipped above and
            // would point one entry too low.
            const AffinePoint& entry = baseTable_[row * kBaseMultiples + digit.magnitude - 1];
            Point term;
            std::copy_n(entry.begin(), kLimbs, term.x.begin());
            std::copy_n(entry.begin() + kLimbs, kLimbs, term.y.begin());
            term.y = digit.negativeMask != 0 ? field_.negate(term.y) : term.y;
            term.z = field_.one();
            result = addAffine(result, term);
        }
        return result;
    }

    // With a row of multiples for every digit, no doubling is needed.
    Point multiplyBaseBy(const Element& scalar) const {
        std::call_once(baseTableBuilt_, [this] { buildBaseTable(); });
        Point result;
        for (size_t index = 0; index < baseTable_.size() / kBaseMultiples; ++index) {
            // Row i holds 1 to 32 times 64^i G. The scalar 100 has the digits -28 and 2, so it
            // becomes 2 * 64 G from row 1 less 28 G from row 0. The terms have z = 1 or 0, as
            // addAffine requires.
            result = addAffine(result, baseMultiple(index, signedDigitAt(scalar, index, kBaseWidth)));
        }
        return result;
    }

    Point baseMultiple(size_t row, SignedDigit digit) const {
        const AffinePoint chosen = pickMultiple(&baseTable_[row * kBaseMultiples], kBaseMultiples, digit.magnitude);
        Point term;
        std::copy_n(chosen.begin(), kLimbs, term.x.begin());
        std::copy_n(chosen.begin() + kLimbs, kLimbs, term.y.begin());
        Field::copyIf(digit.negativeMask, term.y, field_.negate(term.y));
        // z is 1 for a real entry and stays 0 for a zero digit, which makes the zeros from
        // pickMultiple the point at infinity.
        Field::copyIf(~maskIfZero(digit.magnitude), term.z, field_.one());
        return term;
    }

    void buildBaseTable() const {
        std::vector<Point> points(signedDigitCount(orderBits_, kBaseWidth) * kBaseMultiples);
        // The last entry of a row is 32 times its first, so doubling it gives the first of the
        // next row, 64 times as large. Rows must therefore be filled in order.
        for (size_t first = 0; first < points.size(); first += kBaseMultiples) {
            fillMultiples(std::span(points).subspan(first, kBaseMultiples),
                          first == 0 ? base_ : twice(points[first - 1]));
        }
        // Montgomery's trick: one inversion of the product of all z gives the inverse of each.
        std::vector<Element> productsBefore{field_.one()};
        for (const Point& point : points) {
            // Entry i is the product of the z before point i. A single z of zero would spoil the
            // whole product; none occurs, because no multiple stored here is divisible by the
            // prime order.
            productsBefore.push_back(field_.multiply(productsBefore.back(), point.z));
        }
        Element inverse = field_.invert(productsBefore.back());
        baseTable_.resize(points.size());
        for (size_t i = points.size(); i-- > 0;) {
            // `inverse` belongs to the product of z up to point i. Times the product before i it
            // is 1 / z of this point alone: with three points, z0 z1 / (z0 z1 z2) = 1 / z2. The
            // last line of the loop then takes this z out for the next round.
            const Point affine = normalise(points[i], field_.multiply(inverse, productsBefore[i]));
            std::copy(affine.x.begin(), affine.x.end(), baseTable_[i].begin());
            std::copy(affine.y.begin(), affine.y.end(), baseTable_[i].begin() + kLimbs);
            inverse = field_.multiply(inverse, points[i].z);
        }
    }

    // Must stay ahead of a_, b_ and base_, since members are initialised in the order of
    // declaration and those three are made with field_.
    Field field_;
    Field scalars_;
    mp_int prime_;
    mp_int order_;
    size_t orderBits_;
    CoefficientA kindOfA_;
    Element a_;
    Element b_;
    Point base_;
    // Mutable, with the table, because const methods fill it on the first base multiplication.
    // Code that reads baseTable_ has to pass through call_once first.
    mutable std::once_flag baseTableBuilt_;
    mutable std::vector<AffinePoint> baseTable_;
};

}  // namespace

std::unique_ptr<EccEngine> EccEngine::create(const _vnEccCurve& curve) {
    // Chooses by the number of 64-bit limbs in p: 4 for 256 bits, 9 for the 521 of P-521. Other
    // counts also land in the default, so a curve with a p of 7 limbs, say, should get a case of
    // its own.
    switch (curve.p.limbs().size()) {
        case 3: return std::make_unique<FixedSizeEngine<3>>(curve);
        case 4: return std::make_unique<FixedSizeEngine<4>>(curve);
        case 5: return std::make_unique<FixedSizeEngine<5>>(curve);
        case 6: return std::make_unique<FixedSizeEngine<6>>(curve);
        case 8: return std::make_unique<FixedSizeEngine<8>>(curve);
        default: return std::make_unique<FixedSizeEngine<9>>(curve);
    }
}

}  // namespace vantrel
