#pragma once

#include "crypto/cipher/block_cipher.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// RC5 with 32-bit words, that is with 64-bit blocks (RFC 2040).
class Rc5 final : public BlockCipher {
public:
    static constexpr size_t kMaxKeySize = 255;
    static constexpr int kMaxRounds = 255;

    /// The key has 0 to 255 bytes and the rounds are 0 to 255; the caller checks both.
    Rc5(ByteView key, int rounds);

    void encryptBlock(const uint8_t* in, uint8_t* out) const override;
    void decryptBlock(const uint8_t* in, uint8_t* out) const override;

private:
    int rounds_;
    SecretArray<uint32_t, 2 * (kMaxRounds + 1)> table_;
};

}  // namespace vantrel
