// The Secure Hash Algorithms of FIPS 180-4 and FIPS 202.
#pragma once

#include "crypto/hash/block_buffer.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

class _vnSha1 {
public:
    void update(ByteView data);
    DigestValue finalize();
    /// Finishes with the 8-byte fold of the digest that one-time passwords use (RFC 2289).
    DigestValue finalizeFolded();

private:
    std::array<uint32_t, 5> state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    BlockBuffer<64> buffer_;
};

class _vnSha2 {
public:
    /// 224, 256, 384 or 512 bits.
    explicit _vnSha2(int bits);

    void update(ByteView data);
    DigestValue finalize();

private:
    bool hasWideWords() const { return bits_ > 256; }
    void compress(const uint8_t* blocks, size_t count);

    int bits_;
    std::array<uint32_t, 8> state32_{};
    std::array<uint64_t, 8> state64_{};
    BlockBuffer<128> buffer_;
};

class _vnSha3 {
public:
    /// 224, 256, 384 or 512 bits.
    explicit _vnSha3(int bits);

    void update(ByteView data);
    DigestValue finalize();

private:
    static constexpr size_t kStateSize = 200;

    size_t digestSize_;
    std::array<uint64_t, kStateSize / 8> lanes_{};
    BlockBuffer<144> buffer_;
};

}  // namespace vantrel
