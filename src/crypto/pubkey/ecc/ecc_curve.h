// The named elliptic curves and their points.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

class EccEngine;
class LogBase;

/// A point in affine coordinates.
struct _vnEccPoint {
    mp_int x;
    mp_int y;

    /// Reads the uncompressed or hybrid form of X9.63, with or without the leading zero of a BIT STRING. Whether the
    /// point lies on a curve is for _vnEccCurve::contains to say.
    static std::optional<_vnEccPoint> loadEccPoint(ByteView encoded, LogBase& log);
    /// 04, x and y; of the right length only for a point of a curve with this field size.
    DataBuffer exportEccPoint(size_t fieldBytes) const;

    bool operator==(const _vnEccPoint&) const = default;
};

/// The curve y^2 = x^3 + ax + b modulo p, of prime order. There is one constant object for each curve, so pointers to
/// curves may be kept and compared.
struct _vnEccCurve {
    std::string_view name;     // canonical and in lower case: "secp256r1", "brainpoolp256r1"
    std::string_view oid;      // dotted
    std::string_view ppkType;  // the key type of a PuTTY file
    size_t fieldBytes;
    mp_int p;
    mp_int a;
    mp_int b;
    mp_int order;
    _vnEccPoint base;
    DataBuffer seed;  // empty when the standard gives none
    std::shared_ptr<const EccEngine> engine;

    /// Takes the canonical name, an alias such as "P-256" or "nistp256", or the dotted OID. Null for an unknown curve.
    static const _vnEccCurve* loadCurveByName(std::string_view name, LogBase& log);
    static const _vnEccCurve* loadCurveByOid(std::string_view oid, LogBase& log);
    static std::span<const _vnEccCurve> all();

    /// The key size that users see, in whole bytes: 528 for P-521.
    size_t numBits() const { return fieldBytes * 8; }
    bool isSecp256k1() const { return name == "secp256k1"; }
    /// Whether the coordinates are below p and satisfy the equation.
    bool contains(const _vnEccPoint& point) const;
};

}  // namespace vantrel
