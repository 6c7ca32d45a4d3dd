// Ed25519 signatures (RFC 8032, without context or pre-hashing).
#pragma once

#include <optional>

#include "crypto/pubkey/ed25519/ed25519_key.h"

namespace vantrel::Ed25519 {

inline constexpr size_t kSignatureBytes = 64;

/// The key pair of a seed; nothing unless it has 32 bytes.
std::optional<_vnEd25519> genKeyPair(ByteView seed);

/// Nothing for a public key. The private key must come from genKeyPair: signing with a public half that does not
/// belong to the seed can give the seed's scalar away.
std::optional<DataBuffer> sign(ByteView message, const _vnEd25519& key);

/// False also for a signature or key of the wrong length.
[[nodiscard]] bool verify(ByteView signature, ByteView message, ByteView publicKey);

}  // namespace vantrel::Ed25519
