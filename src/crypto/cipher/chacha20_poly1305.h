// The AEAD construction of RFC 8439 section 2.8: a 32-byte key and a 12-byte nonce.
#pragma once

#include "crypto/cipher/aead.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/hash/poly1305.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// The one-time Poly1305 key of a message: the start of key-stream block 0.
SecretBytes<_vnPoly1305::kKeySize> poly1305KeyFor(ByteView key, ByteView nonce);

/// The tag of one message, over its ciphertext in any number of pieces.
class ChaChaAuthenticator {
public:
    ChaChaAuthenticator(ByteView key, ByteView nonce, ByteView aad);

    void update(ByteView ciphertext);
    /// Encrypts or decrypts with the cipher, and takes in the ciphertext: the output when encrypting, the input when
    /// decrypting. Where the CPU allows, the two run interleaved.
    void process(ChaCha20& cipher, ByteView in, uint8_t* out, bool encrypting);
    DigestValue finalize();

private:
    _vnPoly1305 mac_;
    uint64_t aadSize_;
    uint64_t textSize_ = 0;
};

class ChaCha20Poly1305 final : public Aead {
public:
    explicit ChaCha20Poly1305(ByteView key) : key_(key) {}

    void seal(ByteView nonce, ByteView aad, ByteView plaintext, uint8_t* out, uint8_t* tag) const override;
    bool open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag, uint8_t* out) const override;

private:
    DigestValue tagOf(ByteView nonce, ByteView aad, ByteView ciphertext) const;

    SecretBytes<32> key_;
};

}  // namespace vantrel
