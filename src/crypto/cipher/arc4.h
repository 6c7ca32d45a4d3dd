#pragma once

#include "crypto/secret_array.h"

namespace vantrel {

/// The ARC4 key stream. A message may be split at any byte.
class _vnArc4Context {
public:
    /// The key has 1 to 256 bytes; none at all stands for one zero byte.
    explicit _vnArc4Context(ByteView key);

    /// Throws away the weak first 1536 bytes (RFC 4345).
    void dropStart();
    /// `out` may be the input itself.
    void process(ByteView in, uint8_t* out);

private:
    SecretArray<uint32_t, 256> permutation_;
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

}  // namespace vantrel
