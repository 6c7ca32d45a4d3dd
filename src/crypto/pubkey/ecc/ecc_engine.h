#pragma once

#include <memory>
#include <optional>

#include "crypto/pubkey/ecc/ecc_curve.h"

namespace vantrel {

/// The arithmetic of one curve, in fixed-size numbers and constant time. Scalars are below the order and points lie on
/// the curve; a result at infinity is given as nothing.
class EccEngine {
public:
    static std::unique_ptr<EccEngine> create(const _vnEccCurve& curve);
    virtual ~EccEngine() = default;

    /// For coordinates below p.
    virtual bool satisfiesEquation(const _vnEccPoint& point) const = 0;

    virtual std::optional<_vnEccPoint> multiplyBase(const mp_int& scalar) const = 0;
    virtual std::optional<_vnEccPoint> pointMultiply(const mp_int& scalar, const _vnEccPoint& point) const = 0;

    /// What an ECDSA signature needs of its nonce k, from 1 to the order less one: the x of k G and 1 / k modulo the
    /// order, worked out side by side.
    struct Nonce {
        mp_int x;
        mp_int inverse;
    };
    virtual Nonce signingNonce(const mp_int& k) const = 0;
    /// The s of an ECDSA signature: (e + d r) / k modulo the order, given 1 / k.
    virtual mp_int signatureProof(const mp_int& e, const mp_int& d, const mp_int& r,
                                  const mp_int& inverseOfK) const = 0;
    /// Whether the point (e G + r Q) / s has an x that is r modulo the order, as that of a valid signature has; nothing
    /// when the point is at infinity. All the numbers are public, so this takes less time than the other operations,
    /// and a time that depends on them.
    virtual std::optional<bool> signatureMatches(const mp_int& e, const _vnEccPoint& publicPoint, const mp_int& r,
                                                 const mp_int& s) const = 0;
};

}  // namespace vantrel
