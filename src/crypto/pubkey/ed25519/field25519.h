#pragma once

#include <array>

#include "core/bytes.h"
#include "crypto/pubkey/bignum/limbs.h"

namespace vantrel {

/// An integer modulo 2^255 - 19, in five limbs of 51 bits, handled in constant time.
///
/// Sums and differences carry nothing. A product takes limbs below 2^54 and gives limbs just over 2^51 at most, and
/// a subtrahend must stay below 2^53: so a factor may be one difference plus up to three products.
struct Field25519 {
    static constexpr size_t kLimbCount = 5;
    static constexpr size_t kRadixBits = 51;
    static constexpr Limb kLimbMask = (Limb{1} << kRadixBits) - 1;
    static constexpr Limb kWrap = 19;  ///< what 2^255 is worth

    std::array<Limb, kLimbCount> limbs{};

    static constexpr Field25519 small(Limb value) { return {{value}}; }
    /// Little-endian; bit 255 is ignored.
    static Field25519 fromBytes(std::span<const uint8_t, 32> bytes);
    /// The value below the prime.
    std::array<uint8_t, 32> toBytes() const;

    bool isOdd() const { return (toBytes()[0] & 1) != 0; }
    bool operator==(const Field25519& other) const { return toBytes() == other.toBytes(); }

    void copyIf(Limb mask, const Field25519& other) { copyLimbsIf(mask, limbs.data(), other.limbs.data(), kLimbCount); }

    Field25519 operator+(const Field25519& other) const {
        const auto& [a0, a1, a2, a3, a4] = limbs;
        const auto& [b0, b1, b2, b3, b4] = other.limbs;
        return {{a0 + b0, a1 + b1, a2 + b2, a3 + b3, a4 + b4}};
    }

    /// Adds four times the prime, so that no limb goes below zero.
    Field25519 operator-(const Field25519& other) const {
        constexpr Limb kLowBias = 4 * (kLimbMask + 1 - kWrap);
        constexpr Limb kBias = 4 * kLimbMask;
        const auto& [a0, a1, a2, a3, a4] = limbs;
        const auto& [b0, b1, b2, b3, b4] = other.limbs;
        return {{a0 + kLowBias - b0, a1 + kBias - b1, a2 + kBias - b2, a3 + kBias - b3, a4 + kBias - b4}};
    }

    Field25519 operator-() const { return Field25519{} - *this; }
    Field25519 operator*(const Field25519& other) const;
    Field25519 squared() const;
    /// Zero stays zero.
    Field25519 inverted() const;
    /// The power (p - 5) / 8, from which square roots follow.
    Field25519 rootCandidate() const;
};

}  // namespace vantrel
