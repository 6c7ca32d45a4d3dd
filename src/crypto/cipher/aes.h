#pragma once

#include "crypto/cipher/aes_kernels.h"
#include "crypto/cipher/block_cipher.h"

namespace vantrel {

/// AES (FIPS 197), with the CPU's instructions where it has them.
class Aes final : public BlockCipher {
public:
    static constexpr size_t kBlockSize = 16;

    /// The key is zero-extended to 16, 24 or 32 bytes, or cut to 32.
    explicit Aes(ByteView key, const aes::Kernel& kernel = aes::fastestKernel());

    void encryptBlock(const uint8_t* in, uint8_t* out) const override { ecbEncrypt({in, kBlockSize}, out); }
    void decryptBlock(const uint8_t* in, uint8_t* out) const override { ecbDecrypt({in, kBlockSize}, out); }
    void ecbEncrypt(ByteView in, uint8_t* out) const override { kernel_->encrypt(encryptionKeys_, in, out); }
    void ecbDecrypt(ByteView in, uint8_t* out) const override { kernel_->decrypt(decryptionKeys_, in, out); }
    void cbcEncrypt(uint8_t* chain, ByteView in, uint8_t* out) const override;
    void ctr32Process(const uint8_t* counter, ByteView in, uint8_t* out) const override;

private:
    void expandKey(ByteView key);
    void invertKeys();

    const aes::Kernel* kernel_;
    aes::RoundKeys encryptionKeys_;
    aes::RoundKeys decryptionKeys_;
};

}  // namespace vantrel
