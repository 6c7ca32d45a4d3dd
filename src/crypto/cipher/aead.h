#pragma once

#include "core/bytes.h"

namespace vantrel {

/// A keyed authenticated cipher for whole messages, such as TLS records: AesGcm (gcm.h) or ChaCha20Poly1305
/// (chacha20_poly1305.h). It allocates nothing. `out` has room for as many bytes as the input and may be the input
/// itself.
class Aead {
public:
    static constexpr size_t kTagSize = 16;

    virtual ~Aead() = default;

    /// Writes kTagSize bytes to `tag`. A nonce must never be used twice with one key.
    virtual void seal(ByteView nonce, ByteView aad, ByteView plaintext, uint8_t* out, uint8_t* tag) const = 0;
    /// False when the tag is wrong; `out` then holds no plaintext.
    [[nodiscard]] virtual bool open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag,
                                    uint8_t* out) const = 0;
};

}  // namespace vantrel
