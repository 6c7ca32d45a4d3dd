#pragma once

#include <optional>

#include "crypto/hash/hash_id.h"

namespace vantrel {

/// BLAKE2b (RFC 7693). A new object computes the unkeyed 64-byte digest.
class _vnBlake2b {
public:
    /// Nothing when init refuses the lengths.
    static std::optional<DigestValue> blake2bBytes(ByteView data, ByteView key, size_t digestSize);

    _vnBlake2b() { init(kMaxDigestSize); }
    _vnBlake2b(const _vnBlake2b&) = default;
    _vnBlake2b& operator=(const _vnBlake2b&) = default;
    ~_vnBlake2b();

    /// Starts a message. False unless the digest has 1 to 64 bytes and the key at most 64.
    bool init(size_t digestSize, ByteView key = {});
    void update(ByteView data);
    DigestValue finalize();

private:
    static constexpr size_t kBlockSize = 128;

    void compress(const uint8_t* block, size_t messageBytes, bool last);

    std::array<uint64_t, 8> state_{};
    std::array<uint8_t, kBlockSize> block_{};  // may be full: the last block is compressed differently
    size_t pending_ = 0;
    uint64_t total_ = 0;
    size_t digestSize_ = 0;
};

}  // namespace vantrel
