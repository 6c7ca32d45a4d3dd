// X25519 key agreement (RFC 7748). A private key is any 32 random bytes.
#pragma once

#include <optional>

#include "core/data_buffer.h"

namespace vantrel::Curve25519 {

inline constexpr size_t kKeyBytes = 32;

/// Nothing for a key of the wrong length.
std::optional<DataBuffer> publicKey(ByteView privateKey);

/// Nothing for a key of the wrong length, or a peer's value of low order, with which the secret would be all zeros.
std::optional<DataBuffer> sharedSecret(ByteView privateKey, ByteView peerPublicKey);

}  // namespace vantrel::Curve25519
