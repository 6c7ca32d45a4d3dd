#pragma once

#include "crypto/cipher/block_cipher.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// Blowfish's key-dependent tables and its rounds, as both the cipher and bcrypt use them.
class BlowfishState {
public:
    /// The tables before any key: the digits of pi.
    BlowfishState();

    /// Mixes a key into the tables. With a salt, a multiple of 8 bytes, this is bcrypt's ExpandKey.
    void expandState(ByteView key, ByteView salt = {});
    void encrypt(uint32_t& left, uint32_t& right) const;
    void decrypt(uint32_t& left, uint32_t& right) const;

private:
    static constexpr size_t kSubkeyCount = 18;

    uint32_t feistel(uint32_t half) const;

    /// The P-array, then the four S-boxes.
    SecretArray<uint32_t, kSubkeyCount + 4 * 256> words_;
};

class Blowfish final : public BlockCipher {
public:
    /// The old variant reads and writes the halves of a block little-endian.
    explicit Blowfish(ByteView key, std::endian byteOrder = std::endian::big);

    void encryptBlock(const uint8_t* in, uint8_t* out) const override { process(&BlowfishState::encrypt, in, out); }
    void decryptBlock(const uint8_t* in, uint8_t* out) const override { process(&BlowfishState::decrypt, in, out); }

private:
    using Rounds = void (BlowfishState::*)(uint32_t&, uint32_t&) const;

    void process(Rounds rounds, const uint8_t* in, uint8_t* out) const;

    BlowfishState state_;
    std::endian byteOrder_;
};

}  // namespace vantrel
