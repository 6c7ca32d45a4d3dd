#pragma once

#include <array>

#include "core/data_buffer.h"
#include "core/padding.h"
#include "crypto/cipher/cipher_id.h"

namespace vantrel {

/// The key, IV, mode, padding and AEAD data of one operation of _vnCrypt.
class _vnSymSettings {
public:
    _vnSymSettings();

    /// Stores and returns the nearest length that the cipher offers.
    int setKeyLength(int bits, CipherId id);
    /// The key becomes keyFromPasswordBytes (password_aes.h) of the text.
    void setKeyFromPassword(std::string_view password);

    void setIv(ByteView iv);
    bool hasIv() const { return hasIv_; }
    /// The IV as it was given, which only GCM uses.
    ByteView iv() const { return iv_; }
    /// The IV cut or zero-extended to 16 bytes.
    std::array<uint8_t, 16> getIvPadded() const;

    bool isAeadMode() const { return cipherMode == CipherMode::Gcm || cipherMode == CipherMode::Aead; }

    CipherMode cipherMode = CipherMode::Cbc;
    PaddingScheme paddingScheme = PaddingScheme::Pkcs7;
    int keyLengthBits = 256;
    /// Secure. Most ciphers take keyLengthBits of it, extending it with zeros.
    DataBuffer key;
    DataBuffer aad;
    /// Encryption writes the tag here, and decryption expects it here.
    DataBuffer authTag;
    /// Makes GCM decryption skip its check, for a format that carries no tag. Never set it from outside input.
    bool noTagKnown = false;
    /// ChaCha20's first block number, outside the AEAD mode.
    uint32_t initialCounter = 0;
    int rc2EffectiveKeyBits = 128;
    int rc5Rounds = 12;
    /// Makes ARC4 discard the start of its key stream.
    bool arc4Drop = false;

private:
    DataBuffer iv_;
    bool hasIv_ = false;
};

}  // namespace vantrel
