/*
 * Signs and verifies hashes with ECDSA and reads signatures in DER or raw form. The signing calls
 * check the key, then take a pair (r, s) from signInShape, which draws nonces until both numbers
 * suit the form wanted. Verification cuts the hash to the field size, unpacks the signature with
 * unpackDsaSig and leaves the range check, the curve check and the final equation to
 * checkSignature. On secp256k1 it goes through eccVerifyHashK, which folds the outcomes of
 * checkSignature into valid or invalid.
 */
#include "crypto/pubkey/ecc/ecdsa.h"

#include <algorithm>

#include "asn1/der_reader.h"
#include "crypto/pubkey/ecc/ecc_engine.h"
#include "crypto/pubkey/random/prng.h"

namespace vantrel {
namespace {

constexpr size_t kLongestHash = 64;
constexpr size_t kSecp256k1HashBytes = 32;
constexpr size_t kRawSignatureSizes[] = {48, 56, 64, 80, 96, 128, 132};
constexpr size_t kLongestLoggedSignature = 600;

// The numbers logged under "EccVerifyError".
enum class VerifyError { OutOfRange = 1, NoPoint = 11 };

// Which of the many valid signatures a signer gives out.
enum class Shape { Any, NoLeadingBit, LowS };

// With a 32-byte field a 64-byte hash keeps its first 32 bytes and a 20-byte hash stays whole. A
// field of 64 bytes or more takes the hash as it is.
ByteView truncatedHash(ByteView hash, const _vnEccCurve& curve) {
    return curve.fieldBytes < kLongestHash ? hash.first(std::min(hash.size(), curve.fieldBytes)) : hash;
}

// True when the top byte has its highest bit set, as with 256 bits but not 255. DER would put a
// zero byte before such a number to keep it positive.
bool hasLeadingBit(const mp_int& number) {
    return number.bitCount() % 8 == 0;
}

// (r, s) and (r, order - s) are equally valid, which spares a new nonce when only s has the wrong shape.
DssSignature signInShape(const _vnEccKey& key, ByteView hash, Shape shape, _vnPrng& prng) {
    const _vnEccCurve& curve = *key.curve;
    const mp_int e = mp_int::fromBytes(hash) % curve.order;
    for (;;) {
        // Each pass draws a fresh nonce, since two different hashes signed with the same one would
        // reveal the private key.
        const EccEngine::Nonce nonce = curve.engine->signingNonce(randomInRange(1, curve.order, prng));
        mp_int r = nonce.x % curve.order;
        if (r.isZero() || (shape == Shape::NoLeadingBit && hasLeadingBit(r))) continue;
        mp_int s = curve.engine->signatureProof(e, key.d % curve.order, r, nonce.inverse);
        if (s.isZero()) continue;
        // With an order of 23, an s of 15 becomes 8 and an s of 8 stays.
        if (shape == Shape::LowS) s = std::min(s, curve.order - s);
        if (shape == Shape::NoLeadingBit && hasLeadingBit(s)) {
            s = curve.order - s;
            // The counterpart can need a zero byte too: for a 256-bit order and an s of 256 bits
            // it has fewer than 256, yet one of exactly 248 would again fill its top byte.
            if (hasLeadingBit(s)) continue;
        }
        return {std::move(r), std::move(s)};
    }
}

DataBuffer loggedDer(const DssSignature& signature, LogBase& log) {
    DataBuffer der = signature.toDer();
    if (log.verbose()) log.LogDataLong("eccAsnSigLen", der.size());
    return der;
}

SignatureCheck verifyError(VerifyError error, LogBase& log) {
    log.LogDataLong("EccVerifyError", static_cast<int>(error));
    return SignatureCheck::Unusable;
}

SignatureCheck checkSignature(const _vnEccKey& key, const DssSignature& signature, ByteView hash, LogBase& log) {
    const _vnEccCurve& curve = *key.curve;
    const auto& [r, s] = signature;
    // Zero and anything from the order up are refused first: s must have an inverse, and the
    // engine takes only scalars below the order.
    if (r.isZero() || s.isZero() || r >= curve.order || s >= curve.order) {
        return verifyError(VerifyError::OutOfRange, log);
    }
    if (!curve.contains(key.point)) return unusableSignature(log, "The ECC point is not on the curve.");
    const auto matches = curve.engine->signatureMatches(mp_int::fromBytes(hash) % curve.order, key.point, r, s);
    if (!matches) return verifyError(VerifyError::NoPoint, log);
    return validIf(*matches);
}

// On secp256k1 every signature that can be read is either valid or invalid.
SignatureCheck eccVerifyHashK(const _vnEccKey& key, ByteView signature, ByteView hash, LogBase& log,
                              size_t splitLength) {
    LogContextExitor context(log, "eccVerifyHashK");
    if (signature.empty() || hash.empty()) return unusableSignature(log, "null inputs.");
    if (hash.size() != kSecp256k1HashBytes) return unusableSignature(log, "hash length must be 32");
    const auto numbers = unpackDsaSig(signature, log, splitLength);
    if (!numbers) return unusableSignature(log, "Failed to unpack ASN.1 DSA/ECC signature.");
    // The reasons that checkSignature logs are dropped here, and its Unusable result, as for an r
    // of zero, is reported as invalid.
    LogNull quiet;
    const bool valid = checkSignature(key, *numbers, hash, quiet) == SignatureCheck::Valid;
    log.LogDataLong("sigValid", valid ? 1 : 0);
    return validIf(valid);
}

}  // namespace

std::optional<DataBuffer> eccSignHash(const _vnEccKey& key, ByteView hash, EccSignatureForm form, _vnPrng& prng,
                                      LogBase& log) {
    LogContextExitor context(log, "eccSignHash");
    if (log.verbose()) {
        log.LogDataLong("bAsn", form == EccSignatureForm::Der ? 1 : 0);
        log.LogDataLong("inlen", hash.size());
    }
    if (!key.isPrivate()) return log.fail("Must be a private key.");
    const _vnEccCurve& curve = *key.curve;
    LogContextExitor curveContext(log, "eccSignHashK", curve.isSecp256k1());
    // The length is tested before the cut, so a 64-byte hash passes and its first 32 bytes are
    // signed, while a 20-byte hash fails.
    if (curve.isSecp256k1() && hash.size() < kSecp256k1HashBytes) return log.fail("secp256k1 must use SHA256");
    if (hash.empty()) return log.fail("The hash is empty.");
    const Shape shape = curve.isSecp256k1() ? Shape::LowS : Shape::NoLeadingBit;
    const DssSignature signature = signInShape(key, truncatedHash(hash, curve), shape, prng);
    return form == EccSignatureForm::Der ? loggedDer(signature, log) : signature.toRaw(curve.fieldBytes);
}

std::optional<DataBuffer> eccSignHash_forSsh(const _vnEccKey& key, ByteView hash, _vnPrng& prng, LogBase& log) {
    LogContextExitor context(log, "eccSignHash_forSsh");
    if (!key.isPrivate()) return log.fail("Must be a private key.");
    return signInShape(key, hash, Shape::Any, prng).toSsh();
}

SignatureCheck eccVerifyHash(const _vnEccKey& key, ByteView signature, ByteView hash, LogBase& log,
                             size_t splitLength) {
    LogContextExitor context(log, "eccVerifyHash");
    if (!key.curve) return unusableSignature(log, "Failed to decode curve order.");
    // eccSignHash makes the same cut, so both sides work on the same number.
    hash = truncatedHash(hash, *key.curve);
    // A raw signature holds two numbers as long as the order, whatever the field.
    if (splitLength == 0) splitLength = (key.curve->order.bitCount() + 7) / 8;
    if (key.curve->isSecp256k1()) return eccVerifyHashK(key, signature, hash, log, splitLength);
    if (signature.empty() || hash.empty()) return unusableSignature(log, "null inputs.");
    const auto numbers = unpackDsaSig(signature, log, splitLength);
    if (!numbers) return unusableSignature(log, "Failed to unpack ASN.1 DSA/ECDSA signature.");
    return checkSignature(key, *numbers, hash, log);
}

std::optional<DssSignature> unpackDsaSig(ByteView signature, LogBase& log, size_t splitLength) {
    LogContextExitor context(log, "unpackDsaSig");
    auto fromDer = DssSignature::fromDer(signature);
    if (log.verbose()) {
        log.LogDataLong("siglen", signature.size());
        log.LogDataLong("isAsnSig", fromDer ? 1 : 0);
        if (signature.size() <= kLongestLoggedSignature) log.LogDataHex("sig", signature);
    }
    // DER wins whenever it parses, whatever the split length; the raw form is tried only after
    // that fails.
    if (fromDer) return fromDer;
    if (splitLength > 0) {
        if (signature.size() == 2 * splitLength) return DssSignature::fromRaw(signature, splitLength);
    } else if (std::count(std::begin(kRawSignatureSizes), std::end(kRawSignatureSizes), signature.size()) != 0) {
        return DssSignature::fromRaw(signature, signature.size() / 2);
    }
    log.LogError("Unexpected size for R,S signature.");
    log.LogDataHex("sig", signature);
    return std::nullopt;
}

std::optional<DataBuffer> eccWrapSigAsn_forTls(ByteView signature, LogBase& log) {
    LogContextExitor context(log, "eccWrapSigAsn_forTls");
    // No split length is given here, so a raw signature must have one of the sizes in
    // kRawSignatureSizes.
    const auto numbers = unpackDsaSig(signature, log);
    if (!numbers) return std::nullopt;
    return loggedDer(*numbers, log);
}

}  // namespace vantrel
