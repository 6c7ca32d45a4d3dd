#pragma once

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace vantrel {

/// The numbers by which the library names its hash algorithms. Names, lengths and OIDs: _vnHash (hash.h).
enum class HashId : int {
    None = 0,
    Sha1 = 1,
    Sha384 = 2,
    Sha512 = 3,
    Md2 = 4,
    Md5 = 5,
    Haval = 6,
    Sha256 = 7,
    Md4 = 8,
    Ripemd128 = 9,
    Ripemd160 = 10,
    Ripemd256 = 11,
    Ripemd320 = 12,
    Gost = 13,
    Sha1_96 = 15,
    SslShaMd5 = 16,  // MD5 followed by SHA-1, as signed up to TLS 1.1; the TLS engine computes it
    Sha256TreeHash = 17,
    Sha256TreeCombine = 18,
    Sha3_224 = 19,
    Sha3_256 = 20,
    Sha3_384 = 21,
    Sha3_512 = 22,
    Blake2b128 = 23,
    Blake2b224 = 24,
    Blake2b256 = 25,
    Blake2b384 = 26,
    Blake2b512 = 27,
    Sha224 = 28,  // for the HMAC of encrypted keys; no name or OID selects it
};

enum class MacId : int { Hmac = 1, Poly1305 = 2, Umac = 3 };

inline constexpr size_t kMaxDigestSize = 64;

/// A digest or a MAC, held by value. Converts to ByteView.
class DigestValue {
public:
    DigestValue() = default;
    /// That many zero bytes.
    explicit DigestValue(size_t size) : size_(std::min(size, kMaxDigestSize)) {}

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return size_; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t operator[](size_t index) const { return bytes_[index]; }
    ByteView view() const { return {data(), size_}; }

    void truncate(size_t size) { size_ = std::min(size, size_); }

private:
    std::array<uint8_t, kMaxDigestSize> bytes_{};
    size_t size_ = 0;
};

}  // namespace vantrel
