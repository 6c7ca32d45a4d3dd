#pragma once

#include "crypto/cipher/block_cipher.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// Twofish, with the key-dependent S-boxes computed in full.
class Twofish final : public BlockCipher {
public:
    /// The key is zero-extended to 16, 24 or 32 bytes, or cut to 32.
    explicit Twofish(ByteView key);

    void encryptBlock(const uint8_t* in, uint8_t* out) const override;
    void decryptBlock(const uint8_t* in, uint8_t* out) const override;

private:
    uint32_t g(uint32_t word) const;
    std::array<uint32_t, 2> roundFunction(uint32_t first, uint32_t second, int round) const;

    /// For each byte position: its S-box followed by its column of the MDS matrix.
    SecretArray<std::array<uint32_t, 256>, 4> boxes_;
    /// Input whitening, output whitening, then two for each round.
    SecretArray<uint32_t, 40> subkeys_;
};

}  // namespace vantrel
