#pragma once

#include "crypto/pubkey/ecc/ecc_curve.h"
#include "crypto/pubkey/key_base.h"
#include "crypto/pubkey/random/prng.h"

namespace vantrel {

/// A key on a named curve. Signatures are in ecdsa.h.
struct _vnEccKey : _vnKeyBase {
    const _vnEccCurve* curve = nullptr;  ///< null only in an empty key
    _vnEccPoint point;
    mp_int d;  ///< zero in a public key

    /// A new random key pair.
    static std::optional<_vnEccKey> generateNewKey_ecc(std::string_view curveName, _vnPrng& prng, LogBase& log);
    static _vnEccKey generate(const _vnEccCurve& curve, _vnPrng& prng = systemPrng());
    /// The key pair of a scalar, which is reduced modulo the order and must not then be zero.
    static std::optional<_vnEccKey> genPubKey(const _vnEccCurve& curve, const mp_int& d, LogBase& log);
    /// The public key of a point, which must lie on the curve.
    static std::optional<_vnEccKey> fromPoint(const _vnEccCurve& curve, _vnEccPoint point, LogBase& log);
    static std::optional<_vnEccKey> fromEncodedPoint(const _vnEccCurve& curve, ByteView encoded, LogBase& log);

    bool isPrivate() const { return curve != nullptr && !d.isZero(); }
    DataBuffer exportPubKeyPoint() const { return point.exportEccPoint(curve->fieldBytes); }

    /// ECDH: the x coordinate of d times the peer's point, as long as a field element.
    std::optional<DataBuffer> sharedSecret(const _vnEccKey& peer, LogBase& log) const;
};

}  // namespace vantrel
