#pragma once

#include "core/data_buffer.h"
#include "crypto/pubkey/key_base.h"

namespace vantrel {

/// An Ed25519 key. The operations are in ed25519.h.
struct _vnEd25519 : _vnKeyBase {
    static constexpr size_t kKeyBytes = 32;

    _vnEd25519() { privateKey.setSecure(); }

    DataBuffer publicKey;   ///< the encoded point
    DataBuffer privateKey;  ///< the seed of RFC 8032; empty in a public key

    bool isPrivate() const { return !privateKey.empty(); }
};

}  // namespace vantrel
