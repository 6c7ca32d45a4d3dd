#pragma once

#include "crypto/cipher/block_cipher.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// DES (FIPS 46-3) and triple DES (SP 800-67). Parity bits are ignored.
class Des final : public BlockCipher {
public:
    /// A key of up to 8 bytes is single DES, up to 16 two-key triple DES, beyond that three-key. It is zero-extended.
    explicit Des(ByteView key);

    void encryptBlock(const uint8_t* in, uint8_t* out) const override { process(encryptionKeys_, in, out); }
    void decryptBlock(const uint8_t* in, uint8_t* out) const override { process(decryptionKeys_, in, out); }

private:
    /// Two words: the 6-bit groups for the even S-boxes, and those for the odd ones.
    using RoundKey = std::array<uint32_t, 2>;
    static constexpr size_t kRounds = 16;
    using Schedule = SecretArray<RoundKey, 3 * kRounds>;

    static void expandKey(uint64_t key, RoundKey* roundKeys);
    void process(const Schedule& keys, const uint8_t* in, uint8_t* out) const;

    size_t stages_;
    Schedule encryptionKeys_;
    Schedule decryptionKeys_;
};

}  // namespace vantrel
