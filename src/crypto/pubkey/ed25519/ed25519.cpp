/*
 * Makes Ed25519 key pairs, and signs and verifies messages. The 32-byte seed is kept as the
 * private key and expanded anew for each signature into a scalar and a prefix. Signing hashes the
 * prefix and the message to a nonce, then hashes the encoded nonce point, the public key and the
 * message to a challenge. Verification rebuilds that challenge and compares points in encoded
 * form. Scalar arithmetic goes through one shared field modulo L.
 */
#include "crypto/pubkey/ed25519/ed25519.h"

#include <algorithm>

#include "crypto/hash/hash.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "crypto/pubkey/bignum/prime_field.h"
#include "crypto/pubkey/ed25519/edwards_point.h"

namespace vantrel::Ed25519 {
namespace {

using Scalar = EdwardsPoint::Scalar;

constexpr size_t kHalf = _vnEd25519::kKeyBytes;
constexpr uint8_t kBitsAbove253 = 0xE0;

// The order of the base point, L.
const mp_int& groupOrder() {
    static const mp_int order = mp_int::powerOfTwo(252) + mp_read_radix("27742317777372353535851937790883648493", 10);
    return order;
}

// The integers modulo L.
const PrimeField<4>& scalars() {
    static const PrimeField<4> field(groupOrder());
    return field;
}

// SHA-512 of the pieces as a little-endian number, reduced. Entering the field multiplies by 2^256.
Scalar hashToScalar(std::initializer_list<ByteView> pieces) {
    const PrimeField<4>& field = scalars();
    DigestValue digest = _vnHash::hashBufferSet(pieces, HashId::Sha512);
    // The digest is low + 2^256 high. Multiplying in the field divides by 2^256, and one() stands
    // for 2^256, so low is merely reduced, while entering gives high the factor it needs.
    const Scalar low = field.multiply(loadScalar25519(digest.data()), field.one());
    const Scalar high = field.enter(loadScalar25519(digest.data() + kHalf));
    secureWipe(digest.data(), digest.size());
    return field.add(low, high);
}

// The two secrets that a seed stands for (RFC 8032 5.1.5).
struct ExpandedSeed {
    explicit ExpandedSeed(ByteView seed)
        : digest(_vnHash::hashBytes(seed, HashId::Sha512)), scalar(loadClampedScalar25519(digest.data())) {}
    ~ExpandedSeed() { secureWipe(this, sizeof *this); }

    ByteView prefix() const { return digest.view().last(kHalf); }

    // Must be declared before scalar, whose initializer reads it.
    DigestValue digest;
    Scalar scalar;
};

/// S below the order, as RFC 8032 5.1.7 demands: S + L would verify too, and a signature must have one spelling.
bool isReducedScalar(ByteView littleEndian) {
    DataBuffer bigEndian(littleEndian);
    std::reverse(bigEndian.begin(), bigEndian.end());
    return mp_int::fromBytes(bigEndian) < groupOrder();
}

}  // namespace

std::optional<_vnEd25519> genKeyPair(ByteView seed) {
    if (seed.size() != kHalf) return std::nullopt;
    _vnEd25519 key;
    key.privateKey.append(seed);
    key.publicKey.append(EdwardsPoint::baseTimes(ExpandedSeed(seed).scalar).encode());
    return key;
}

std::optional<DataBuffer> sign(ByteView message, const _vnEd25519& key) {
    if (key.privateKey.size() != kHalf || key.publicKey.size() != kHalf) return std::nullopt;
    const ExpandedSeed secrets(key.privateKey);
    Scalar nonce = hashToScalar({secrets.prefix(), message});
    DataBuffer signature(EdwardsPoint::baseTimes(nonce).encode());

    const PrimeField<4>& field = scalars();
    const Scalar challenge = hashToScalar({signature, key.publicKey, message});
    // S = nonce + challenge * scalar modulo L. Entering the challenge makes up for the 2^256 that
    // the product loses, and the four limbs add 32 bytes to make 64.
    for (const Limb limb : field.add(nonce, field.multiply(secrets.scalar, field.enter(challenge)))) {
        signature.appendUint64_le(limb);
    }
    secureWipe(nonce.data(), sizeof nonce);
    return signature;
}

bool verify(ByteView signature, ByteView message, ByteView publicKey) {
    if (signature.size() != kSignatureBytes || publicKey.size() != kHalf) return false;
    // The order is just above 2^252, so a set bit among the top three rules S out before the full
    // comparison.
    if ((signature.back() & kBitsAbove253) != 0 || !isReducedScalar(signature.subspan(kHalf))) return false;
    const auto publicPoint = EdwardsPoint::decode(publicKey.first<kHalf>());
    if (!publicPoint) return false;
    const ByteView commitment = signature.first(kHalf);
    const Scalar challenge = hashToScalar({commitment, publicKey, message});
    const Scalar response = loadScalar25519(signature.data() + kHalf);
    // For a valid signature, S times the base point less the challenge times the public point
    // gives back the commitment. The comparison is on encoded bytes, so the commitment itself is
    // never decoded.
    return equalBytes((EdwardsPoint::baseTimes(response) - publicPoint->timesPublic(challenge)).encode(), commitment);
}

}  // namespace vantrel::Ed25519
