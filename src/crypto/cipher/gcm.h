// The Galois/Counter Mode (SP 800-38D), for ciphers with 16-byte blocks.
#pragma once

#include "crypto/cipher/aead.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/ctr.h"
#include "crypto/cipher/ghash.h"
#include "crypto/hash/block_buffer.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

ghash::Key gcmHashKey(const BlockCipher& cipher);

/// Whether `expected` is the computed tag or its first 12 to 15 bytes. Constant time.
bool gcmTagMatches(ByteView computed, ByteView expected);

/// One message, which may be split at any byte. Every call takes the cipher that the hash key came from.
class _vnGcmContext {
public:
    /// The IV may have any length; none at all stands for 12 zero bytes.
    _vnGcmContext(const BlockCipher& cipher, const ghash::Key& hashKey, ByteView iv, ByteView aad);

    void encrypt(const BlockCipher& cipher, ByteView in, uint8_t* out);
    void decrypt(const BlockCipher& cipher, ByteView in, uint8_t* out);
    /// Ends the message.
    DigestValue gcmComputeTag();

private:
    void absorb(ByteView data);
    void padToBlock();
    DigestValue finishHash(uint64_t firstSize, uint64_t secondSize);
    DigestValue preCounterBlock(ByteView iv);

    ghash::Key hashKey_;
    ghash::Element accumulator_;
    BlockBuffer<16> buffer_;
    CtrModeContext counter_;
    SecretBytes<16> tagMask_;
    uint64_t aadSize_;
    uint64_t textSize_ = 0;
};

/// AES-GCM. `open` accepts tags of 12 to 16 bytes, so a protocol that demands all 16 must check the length.
class AesGcm final : public Aead {
public:
    explicit AesGcm(ByteView key) : cipher_(key), hashKey_(gcmHashKey(cipher_)) {}

    void seal(ByteView nonce, ByteView aad, ByteView plaintext, uint8_t* out, uint8_t* tag) const override;
    bool open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag, uint8_t* out) const override;

private:
    Aes cipher_;
    ghash::Key hashKey_;
};

}  // namespace vantrel
