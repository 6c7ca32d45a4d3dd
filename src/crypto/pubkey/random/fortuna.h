#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/cipher/aes.h"
#include "crypto/hash/digest.h"
#include "crypto/pubkey/random/prng.h"

namespace vantrel {

/// The Fortuna generator: 32 SHA-256 pools of entropy that key AES-256 in counter mode. It takes nothing from the
/// system, so the same calls give the same bytes. Its owner does the locking.
class _vnPrngFortuna final : public _vnPrng {
public:
    ~_vnPrngFortuna() override;

    /// Feeds at most the first 32 bytes to the next pool.
    void addEntropy(ByteView entropy);
    void reseed();
    /// Makes the very next output depend on the bytes, which entropy in the pools may not do for a long time.
    void mixIntoKey(std::initializer_list<ByteView> pieces);
    void genRandom(MutableByteView out) override;

    /// The digests of the pools in use, in base64. Each pool starts again from its digest.
    std::string exportEntropy();
    /// Feeds up to 32 whole digests of such a text to the pools.
    void importEntropy(std::string_view text);

private:
    static constexpr size_t kPoolCount = 32;
    static constexpr size_t kKeyBytes = 32;

    void encryptCounters(MutableByteView wholeBlocks);

    std::array<std::optional<Digest>, kPoolCount> pools_;
    std::array<uint8_t, kKeyBytes> key_{};
    Aes cipher_{key_};
    uint64_t counter_ = 0;  ///< the low half of a little-endian block; no generator lives to carry out of it
    size_t nextPool_ = 0;
    size_t bytesInFirstPool_ = 0;
    size_t requestsSinceReseed_ = 0;
    uint64_t reseedCount_ = 0;
};

}  // namespace vantrel
