// Reproducible data for the digest and cipher tests. Expected results that are not published vectors were computed from
// the same data with hashlib, zlib, cryptography, bcrypt, OpenSSL and Nettle.
#pragma once

#include "core/data_buffer.h"
#include "core/hex.h"
#include "crypto/hash/hash.h"

namespace vantrel {

inline DataBuffer sample(size_t size, uint32_t seed = 0) {
    DataBuffer data(size);
    for (uint8_t& byte : data) {
        seed = seed * 1664525 + 1013904223;
        byte = seed >> 24;
    }
    return data;
}

/// Stands for a long expected result.
inline std::string fingerprint(ByteView data) {
    return toHexLower(_vnHash::hashBytes(data, HashId::Sha256)).substr(0, 16);
}

}  // namespace vantrel
