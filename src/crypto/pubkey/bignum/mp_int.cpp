/*
 * Signed arithmetic on a sign and a vector of 64-bit limbs, lowest limb first. The arithmetic
 * operators and the shifts work in a buffer with room for the largest result, then hand it to the
 * constructor from Limbs, which trims it. Comparison and bit counts rely on that trimming. Sums
 * and differences meet in addSigned; quotients and remainders come from divide, which scales its
 * operands with the shifts and finds one quotient limb per step.
 */
#include "crypto/pubkey/bignum/mp_int.h"

#include <algorithm>
#include <bit>

namespace vantrel {
namespace {

// More limbs means a larger number, which holds only because neither side has a zero limb on top.
// Equal lengths are compared from the top limb down.
std::strong_ordering compareMagnitudes(LimbView a, LimbView b) {
    if (a.size() != b.size()) {
        return a.size() <=> b.size();
    }
    return std::lexicographical_compare_three_way(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

// `count` must be at least the size of `value`, as the copy does not check it. The limbs above are
// zero.
Limbs widened(LimbView value, size_t count) {
    Limbs result(count);
    std::copy(value.begin(), value.end(), result.begin());
    return result;
}

// a + b, where b counts with the sign given.
mp_int addSigned(const mp_int& a, LimbView b, bool bNegative) {
    // The extra limb takes the carry of a sum, so the one that addLimbs returns can be ignored:
    // 2^64 - 1 plus 1 gives the limbs 0 and 1.
    const size_t count = std::max(a.limbs().size(), b.size()) + 1;
    Limbs result = widened(a.limbs(), count);
    Limbs other = widened(b, count);
    if (a.isNegative() == bNegative) {
        addLimbs(result.data(), result.data(), other.data(), count);
        return mp_int(std::move(result), bNegative);
    }
    // With different signs the smaller magnitude is taken from the larger, so no borrow is left
    // over, and the larger one gives the sign. For 5 + (-8) the buffers are swapped, 8 - 5 leaves
    // 3, and the result is -3.
    const bool bIsLarger = std::is_lt(compareMagnitudes(a.limbs(), b));
    if (bIsLarger) {
        result.swap(other);
    }
    subtractLimbs(result.data(), result.data(), other.data(), count);
    return mp_int(std::move(result), bIsLarger ? bNegative : a.isNegative());
}

// The next quotient limb of a long division, or one more: from the top three limbs of `window`, which is one limb
// longer than the normalised divisor.
Limb estimateQuotient(const Limb* window, LimbView divisor) {
    const size_t count = divisor.size();
    const Limb top = divisor[count - 1];
    const DoubleLimb head = (DoubleLimb{window[count]} << kLimbBits) | window[count - 1];
    // The division fits one limb only while the window's top limb is below `top`; otherwise the
    // largest limb is the guess.
    Limb estimate = window[count] >= top ? ~Limb{0} : static_cast<Limb>(head / top);
    DoubleLimb rest = head - DoubleLimb{estimate} * top;
    // The second divisor limb corrects the guess, leaving it at most one too large. Once `rest`
    // outgrows a limb the test could no longer succeed and the shift would lose bits, so the loop
    // stops there.
    while (count > 1 && (rest >> kLimbBits) == 0 &&
           DoubleLimb{estimate} * divisor[count - 2] > ((rest << kLimbBits) | window[count - 2])) {
        --estimate;
        rest += top;
    }
    return estimate;
}

// window -= divisor * factor; tells whether that went below zero.
bool subtractMultiple(Limb* window, LimbView divisor, Limb factor) {
    Limb carry = 0;
    for (size_t i = 0; i < divisor.size(); ++i) {
        const DoubleLimb product = DoubleLimb{divisor[i]} * factor + carry;
        const auto low = static_cast<Limb>(product);
        // The borrow cannot overflow the carry: the high half reaches 2^64 - 1 only when the low
        // half is zero, and then nothing is borrowed.
        carry = static_cast<Limb>(product >> kLimbBits) + (window[i] < low ? 1 : 0);
        window[i] -= low;
    }
    return __builtin_sub_overflow(window[divisor.size()], carry, &window[divisor.size()]);
}

}  // namespace

// Zero has no limbs at all, which is what isZero tests.
mp_int::mp_int(uint64_t value) : limbs_(value == 0 ? 0 : 1, value) {}

mp_int::mp_int(Limbs magnitude, bool negative) : limbs_(std::move(magnitude)) {
    while (!limbs_.empty() && limbs_.back() == 0) {
        limbs_.pop_back();
    }
    // Without a negative zero, the defaulted == can compare the members one by one.
    negative_ = negative && !limbs_.empty();
}

mp_int mp_int::fromBytes(ByteView bytes) {
    // Rounded up, so that ten bytes get two limbs: the last eight bytes fill limb 0, and the first
    // two go into limb 1 below.
    Limbs limbs((bytes.size() + kLimbBytes - 1) / kLimbBytes);
    size_t left = bytes.size();
    for (size_t i = 0; left >= kLimbBytes; ++i) {
        left -= kLimbBytes;
        limbs[i] = loadBe64(bytes.data() + left);
    }
    for (const uint8_t byte : bytes.first(left)) {
        limbs.back() = (limbs.back() << 8) | byte;
    }
    return mp_int(std::move(limbs));
}

DataBuffer mp_int::toBytes(size_t minLength) const {
    const size_t length = std::max(minLength, byteCount());
    DataBuffer bytes;
    bytes.setSecure();
    bytes.extend(length);
    uint8_t* const first = bytes.data();
    for (size_t i = 0; i < length; ++i) {
        // Places above the top limb read as zero and become the padding: 0x1234 with a `minLength`
        // of 4 gives 00 00 12 34.
        const Limb limb = i / kLimbBytes < limbs_.size() ? limbs_[i / kLimbBytes] : 0;
        first[length - 1 - i] = static_cast<uint8_t>(limb >> (i % kLimbBytes * 8));
    }
    return bytes;
}

size_t mp_int::bitCount() const {
    // Zero is handled apart because it has no top limb to look at.
    return isZero() ? 0 : limbs_.size() * kLimbBits - static_cast<size_t>(std::countl_zero(limbs_.back()));
}

size_t mp_int::trailingZeroBits() const {
    for (size_t i = 0; i < limbs_.size(); ++i) {
        if (limbs_[i] != 0) {
            // The limbs 0 and 8 give 64 + 3 = 67. Zero ends the loop without a hit and gives 0,
            // just as an odd number does.
            return i * kLimbBits + static_cast<size_t>(std::countr_zero(limbs_[i]));
        }
    }
    return 0;
}

uint64_t mp_int::remainder(uint64_t divisor) const {
    Limb rest = 0;
    for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
        // Long division by one limb, from the top. `rest` stays below the divisor and so fits a
        // limb again.
        rest = static_cast<Limb>(((DoubleLimb{rest} << kLimbBits) | *limb) % divisor);
    }
    return rest;
}

// Knuth's algorithm D.
std::optional<mp_int::Division> mp_int::divide(const mp_int& dividend, const mp_int& divisor) {
    if (divisor.isZero()) {
        return std::nullopt;
    }
    // This also ensures that the dividend has at least as many limbs as the divisor, without which
    // the size of `quotient` would wrap around.
    if (std::is_lt(compareMagnitudes(dividend.limbs_, divisor.limbs_))) {
        return Division{mp_int(), dividend};
    }
    // Moving the divisor's top bit to the top of its limb keeps the estimates close. Shifting both
    // numbers leaves the quotient as it is and scales only the remainder, which is shifted back at
    // the end.
    const auto shift = static_cast<size_t>(std::countl_zero(divisor.limbs_.back()));
    const Limbs normalised = (divisor << shift).limbs_;
    const size_t count = normalised.size();
    Limbs rest = widened((dividend << shift).limbs_, dividend.limbs_.size() + 1);
    Limbs quotient(rest.size() - count);
    for (size_t i = quotient.size(); i-- > 0;) {
        Limb* const window = &rest[i];
        quotient[i] = estimateQuotient(window, normalised);
        // The estimate was one too large. Adding the divisor back carries into the window's top
        // limb, which had wrapped to all ones and returns to zero. The window must end below the
        // divisor, or the next quotient limb would not fit.
        if (subtractMultiple(window, normalised, quotient[i])) {
            --quotient[i];
            window[count] += addLimbs(window, window, normalised.data(), count);
        }
    }
    return Division{mp_int(std::move(quotient), dividend.negative_ != divisor.negative_),
                    mp_int(std::move(rest), dividend.negative_) >> shift};
}

mp_int operator+(const mp_int& a, const mp_int& b) {
    return addSigned(a, b.limbs_, b.negative_);
}

mp_int operator-(const mp_int& a, const mp_int& b) {
    return addSigned(a, b.limbs_, !b.negative_);
}

mp_int operator*(const mp_int& a, const mp_int& b) {
    const size_t count = a.limbs_.size();
    Limbs product(count + b.limbs_.size());
    for (size_t i = 0; i < b.limbs_.size(); ++i) {
        // The row's carry lands in a limb that no earlier row has touched, so it can be assigned
        // instead of added.
        product[i + count] = multiplyAddLimbs(&product[i], a.limbs_.data(), b.limbs_[i], count);
    }
    return mp_int(std::move(product), a.negative_ != b.negative_);
}

mp_int operator/(const mp_int& a, const mp_int& b) {
    auto division = mp_int::divide(a, b);
    return division ? std::move(division->quotient) : mp_int();
}

mp_int operator%(const mp_int& a, const mp_int& b) {
    auto division = mp_int::divide(a, b);
    return division ? std::move(division->remainder) : mp_int();
}

mp_int mp_int::operator<<(size_t bits) const {
    const size_t wholeLimbs = bits / kLimbBits;
    Limbs result(limbs_.size() + wholeLimbs + 1);
    for (size_t i = 0; i < limbs_.size(); ++i) {
        const DoubleLimb shifted = DoubleLimb{limbs_[i]} << (bits % kLimbBits);
        // The low part joins the bits that the limb below pushed up; the high part opens a new
        // limb. A shift by 70 moves one whole limb and six bits.
        result[wholeLimbs + i] |= static_cast<Limb>(shifted);
        result[wholeLimbs + i + 1] = static_cast<Limb>(shifted >> kLimbBits);
    }
    return mp_int(std::move(result), negative_);
}

mp_int mp_int::operator>>(size_t bits) const {
    // The limit makes a shift beyond the top give zero. Dropped bits are lost from the magnitude,
    // so -5 >> 1 is -2.
    const LimbView kept = limbs().subspan(std::min(bits / kLimbBits, limbs_.size()));
    Limbs result(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const DoubleLimb above = i + 1 < kept.size() ? kept[i + 1] : 0;
        result[i] = static_cast<Limb>(((above << kLimbBits) | kept[i]) >> (bits % kLimbBits));
    }
    return mp_int(std::move(result), negative_);
}

std::strong_ordering operator<=>(const mp_int& a, const mp_int& b) {
    if (a.negative_ != b.negative_) {
        return b.negative_ <=> a.negative_;
    }
    // Of two negative numbers the one with the larger magnitude is smaller, hence the swapped
    // operands.
    return a.negative_ ? compareMagnitudes(b.limbs_, a.limbs_) : compareMagnitudes(a.limbs_, b.limbs_);
}

}  // namespace vantrel
