/*
 * Makes ECC key pairs and public keys, and computes the ECDH secret. Both ways to a key pair end
 * in keyOfScalar, one with a random scalar and the other with a given one, while an encoded point
 * passes through fromEncodedPoint to fromPoint. A key points to its curve without owning it, so
 * the curve must outlive the key.
 */
#include "crypto/pubkey/ecc/ecc_key.h"

#include "core/log_base.h"
#include "crypto/pubkey/ecc/ecc_engine.h"

namespace vantrel {
namespace {

constexpr std::string_view kNotOnCurve = "The ECC point is not on the curve.";

// For a scalar from 1 to the order less one, whose multiple is never at infinity.
_vnEccKey keyOfScalar(const _vnEccCurve& curve, mp_int d) {
    // The members are filled from left to right, so the engine reads d before it is moved into the
    // key.
    return {{}, &curve, curve.engine->multiplyBase(d).value(), std::move(d)};
}

}  // namespace

std::optional<_vnEccKey> _vnEccKey::generateNewKey_ecc(std::string_view curveName, _vnPrng& prng, LogBase& log) {
    LogContextExitor context(log, "generateNewKey_ecc");
    const _vnEccCurve* const named = _vnEccCurve::loadCurveByName(curveName, log);
    if (!named) return log.fail("Failed to load curve by name.");
    return generate(*named, prng);
}

_vnEccKey _vnEccKey::generate(const _vnEccCurve& curve, _vnPrng& prng) {
    return keyOfScalar(curve, randomInRange(1, curve.order, prng));
}

std::optional<_vnEccKey> _vnEccKey::genPubKey(const _vnEccCurve& curve, const mp_int& d, LogBase& log) {
    LogContextExitor context(log, "genPubKey");
    if (curve.isSecp256k1() && d.byteCount() > curve.fieldBytes) return log.fail("The private key is too long.");
    // A scalar of order + 5 gives the same key as 5, and the order itself becomes zero and is
    // refused.
    mp_int reduced = d % curve.order;
    if (reduced.isZero()) return log.fail("The private key is zero.");
    return keyOfScalar(curve, std::move(reduced));
}

std::optional<_vnEccKey> _vnEccKey::fromPoint(const _vnEccCurve& curve, _vnEccPoint point, LogBase& log) {
    if (!curve.contains(point)) return log.fail(kNotOnCurve);
    return _vnEccKey{{}, &curve, std::move(point), {}};
}

std::optional<_vnEccKey> _vnEccKey::fromEncodedPoint(const _vnEccCurve& curve, ByteView encoded, LogBase& log) {
    auto point = _vnEccPoint::loadEccPoint(encoded, log);
    auto key = point ? fromPoint(curve, std::move(*point), log) : std::nullopt;
    if (!key) log.LogError("Failed to load ECC point.");
    return key;
}

std::optional<DataBuffer> _vnEccKey::sharedSecret(const _vnEccKey& peer, LogBase& log) const {
    LogContextExitor context(log, "sharedSecret");
    if (!isPrivate()) return log.fail("Must be a private key.");
    // Curves are compared by address. An empty peer key, whose curve is null, also ends here,
    // which is why its name is read with a null check.
    if (curve != peer.curve) {
        log.LogError("ECC curves are different");
        log.LogData("privKeyCurve", curve->name);
        log.LogData("pubKeyCurve", peer.curve ? peer.curve->name : "");
        return std::nullopt;
    }
    if (!curve->contains(peer.point)) return log.fail(kNotOnCurve);
    const auto product = curve->engine->pointMultiply(d % curve->order, peer.point);
    if (!product) return log.fail("Point multiply failed.");
    // Leading zeros are kept, so a curve with a 32-byte field yields 32 bytes even when x is
    // small.
    return product->x.toBytes(curve->fieldBytes);
}

}  // namespace vantrel
