#pragma once

#include <optional>

#include "crypto/pubkey/ed25519/field25519.h"

namespace vantrel {

/// A point of edwards25519 in extended coordinates: it is (x / z, y / z), and t is x y / z (RFC 8032 5.1.4).
struct EdwardsPoint {
    /// Little-endian limbs of a number below 2^255.
    using Scalar = std::array<Limb, 4>;

    Field25519 x;
    Field25519 y = Field25519::small(1);
    Field25519 z = Field25519::small(1);
    Field25519 t;

    static std::optional<EdwardsPoint> decode(std::span<const uint8_t, 32> encoded);
    std::array<uint8_t, 32> encode() const;

    /// In constant time.
    static EdwardsPoint baseTimes(const Scalar& scalar);
    /// Only for a public scalar.
    EdwardsPoint timesPublic(const Scalar& scalar) const;
    EdwardsPoint operator-(const EdwardsPoint& other) const;
};

/// 32 little-endian bytes.
EdwardsPoint::Scalar loadScalar25519(const uint8_t* bytes);
/// The same, made a multiple of the cofactor with 254 as its top bit (RFC 7748 5).
EdwardsPoint::Scalar loadClampedScalar25519(const uint8_t* bytes);

}  // namespace vantrel
