#pragma once

#include "crypto/cipher/block_cipher.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// RC2 (RFC 2268).
class Rc2 final : public BlockCipher {
public:
    static constexpr size_t kMaxKeySize = 128;

    /// The key has 1 to 128 bytes. Effective bits outside 1 to 1024 mean 1024.
    Rc2(ByteView key, int effectiveKeyBits);

    void encryptBlock(const uint8_t* in, uint8_t* out) const override;
    void decryptBlock(const uint8_t* in, uint8_t* out) const override;

private:
    SecretArray<uint16_t, 64> keyWords_;
};

}  // namespace vantrel
