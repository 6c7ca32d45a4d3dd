/*
 * Derives X25519 public keys and shared secrets. Both functions clamp a copy of the private key
 * and wipe that copy after use. publicKey multiplies the base point on the Edwards curve and maps
 * the result to its u coordinate, while sharedSecret runs the ladder of scalarMult on the peer's
 * u.
 */
#include "crypto/pubkey/ed25519/curve25519.h"

#include "crypto/pubkey/ed25519/edwards_point.h"
#include "platform/entropy.h"

namespace vantrel::Curve25519 {
namespace {

using Field = Field25519;

constexpr size_t kScalarBits = 255;
// This is (486662 - 2) / 4, from the curve's coefficient A = 486662.
constexpr Field kA24 = Field::small(121665);

// Both copies run whatever the mask, so the sequence of steps does not depend on the scalar's
// bits.
void swapIf(Limb mask, Field& a, Field& b) {
    const Field oldA = a;
    a.copyIf(mask, b);
    b.copyIf(mask, oldA);
}

// The Montgomery ladder, with the names of RFC 7748 5. A clamped scalar is even, so no swap is left at the end.
Field scalarMult(const EdwardsPoint::Scalar& scalar, const Field& u) {
    Field x2 = Field::small(1);
    Field z2;
    Field x3 = u;
    Field z3 = Field::small(1);
    Limb previousBit = 0;
    for (size_t position = kScalarBits; position-- > 0;) {
        const Limb bit = bitsAt(scalar, position, 1);
        // The pairs are swapped only when the bit changes: bits 1, 1, 0 give swap, none, swap.
        const Limb swap = maskFromBit(bit ^ std::exchange(previousBit, bit));
        swapIf(swap, x2, x3);
        swapIf(swap, z2, z3);
        const Field a = x2 + z2;
        const Field b = x2 - z2;
        const Field aa = a.squared();
        const Field bb = b.squared();
        const Field e = aa - bb;
        const Field da = (x3 - z3) * a;
        const Field cb = (x3 + z3) * b;
        x3 = (da + cb).squared();
        z3 = u * (da - cb).squared();
        x2 = aa * bb;
        z2 = e * (aa + kA24 * e);
    }
    return x2 * z2.inverted();
}

}  // namespace

// On the Edwards form of the curve, which has a table for the base point (RFC 7748 4.1).
std::optional<DataBuffer> publicKey(ByteView privateKey) {
    if (privateKey.size() != kKeyBytes) return std::nullopt;
    auto scalar = loadClampedScalar25519(privateKey.data());
    const EdwardsPoint point = EdwardsPoint::baseTimes(scalar);
    secureWipe(scalar.data(), sizeof scalar);
    // u = (1 + y) / (1 - y), where y is point.y / point.z; multiplying both parts by z saves an
    // inversion.
    return DataBuffer(((point.z + point.y) * (point.z - point.y).inverted()).toBytes());
}

std::optional<DataBuffer> sharedSecret(ByteView privateKey, ByteView peerPublicKey) {
    if (privateKey.size() != kKeyBytes || peerPublicKey.size() != kKeyBytes) return std::nullopt;
    auto scalar = loadClampedScalar25519(privateKey.data());
    auto bytes = scalarMult(scalar, Field::fromBytes(peerPublicKey.first<kKeyBytes>())).toBytes();
    DataBuffer secret(bytes);
    secret.setSecure();
    secureWipe(scalar.data(), sizeof scalar);
    secureWipe(bytes.data(), sizeof bytes);
    // The bytes were wiped just above and now serve as the all-zero value to compare with, so the
    // wipe must stay ahead of this test.
    if (constantTimeEqual(secret, bytes)) return std::nullopt;
    return secret;
}

}  // namespace vantrel::Curve25519
