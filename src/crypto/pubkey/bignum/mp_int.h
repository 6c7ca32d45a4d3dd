#pragma once

#include <compare>
#include <memory>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/data_buffer.h"
#include "crypto/pubkey/bignum/limbs.h"
#include "platform/entropy.h"

namespace vantrel {

/// Wipes memory before giving it back.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class Other>
    WipingAllocator(const WipingAllocator<Other>&) {}

    T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* memory, size_t count) {
        secureWipe(memory, count * sizeof(T));
        std::allocator<T>().deallocate(memory, count);
    }
    bool operator==(const WipingAllocator&) const = default;
};

using Limbs = std::vector<Limb, WipingAllocator<Limb>>;

/// A signed integer of any size: a plain value, wiped when freed. Text forms are in mp_text.h, modular arithmetic in
/// modular.h. Division and comparison take a time that depends on the values; secrets go through montgomery.h.
class mp_int {
public:
    struct Division;

    mp_int() = default;
    mp_int(uint64_t value);
    explicit mp_int(Limbs magnitude, bool negative = false);

    /// The unsigned big-endian value of the bytes.
    static mp_int fromBytes(ByteView bytes);
    static mp_int powerOfTwo(size_t exponent) { return mp_int(1) << exponent; }

    /// The magnitude, big-endian, with zeros in front only to reach `minLength`; so zero may have no bytes at all.
    /// The buffer is wiped when freed.
    DataBuffer toBytes(size_t minLength = 0) const;
    /// As toBytes, with a zero in front of a first byte of 0x80 or more: the body of an SSH mpint and, but for zero,
    /// of a DER INTEGER.
    DataBuffer toIntegerContent() const { return toBytes(isZero() ? 0 : bitCount() / 8 + 1); }

    bool isZero() const { return limbs_.empty(); }
    bool isNegative() const { return negative_; }
    bool isOdd() const { return (low64() & 1) != 0; }

    /// These look at the magnitude only.
    size_t bitCount() const;
    size_t byteCount() const { return (bitCount() + 7) / 8; }
    size_t trailingZeroBits() const;
    bool bit(size_t position) const { return bitsAt(limbs_, position, 1) != 0; }
    uint64_t low64() const { return isZero() ? 0 : limbs_.front(); }
    uint32_t low32() const { return static_cast<uint32_t>(low64()); }
    LimbView limbs() const { return limbs_; }
    mp_int magnitude() const { return mp_int(limbs_); }
    /// The magnitude modulo a divisor that is not zero.
    uint64_t remainder(uint64_t divisor) const;

    /// The quotient is cut toward zero and the remainder has the sign of the dividend. Nothing for a zero divisor,
    /// for which the operators / and % give zero.
    static std::optional<Division> divide(const mp_int& dividend, const mp_int& divisor);

    mp_int operator-() const { return mp_int(limbs_, !negative_); }
    friend mp_int operator+(const mp_int& a, const mp_int& b);
    friend mp_int operator-(const mp_int& a, const mp_int& b);
    friend mp_int operator*(const mp_int& a, const mp_int& b);
    friend mp_int operator/(const mp_int& a, const mp_int& b);
    friend mp_int operator%(const mp_int& a, const mp_int& b);
    /// Shifts move the magnitude and keep the sign.
    mp_int operator<<(size_t bits) const;
    mp_int operator>>(size_t bits) const;

    friend bool operator==(const mp_int& a, const mp_int& b) = default;
    friend std::strong_ordering operator<=>(const mp_int& a, const mp_int& b);

private:
    Limbs limbs_;            // the top one is never zero
    bool negative_ = false;  // never for zero
};

struct mp_int::Division {
    mp_int quotient;
    mp_int remainder;
};

}  // namespace vantrel
