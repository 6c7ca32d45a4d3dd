// The key blobs that card modules take and give, and how a key is named to them.
#pragma once

#include <optional>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class _vnPublicKey;

struct CardKeyChoice {
    bool signature;    ///< the container's signature key, else its key-exchange key
    uint32_t keySpec;  ///< AT_SIGNATURE ... AT_ECDHE_P521
    uint32_t keySize;  ///< the modulus bits of an RSA key; 0 for an EC key, whose spec names its curve
};

/// A key spec text that begins with "s" means the signature key. An EC key's curve is told by its bits alone: 384 is
/// P-384, 500 or more P-521, anything else P-256.
CardKeyChoice cardKeyChoice(std::string_view keySpec, bool ecc, size_t bits);
/// 256, 384 or 521; 0 for a key that is not on one of those curves.
uint32_t eccKeyBits(const _vnPublicKey& key);

/// The private-key blob of an RSA or EC key, as a container is created from it.
[[nodiscard]] bool encodeToMsPrivateKeyBlob(const _vnPublicKey& key, bool keyExchange, DataBuffer& out, LogBase& log);
/// The public key of a blob that a module gives for a container.
std::optional<_vnPublicKey> decodeCardPublicKeyBlob(ByteView blob, LogBase& log);

}  // namespace vantrel
