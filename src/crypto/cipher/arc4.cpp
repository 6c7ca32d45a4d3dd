/*
 * Builds the ARC4 permutation from the key, then xors the key stream into the data. Both indices
 * are saved between calls, so a message can continue where it stopped.
 */
#include "crypto/cipher/arc4.h"

#include <utility>

namespace vantrel {

_vnArc4Context::_vnArc4Context(ByteView key) {
    for (uint32_t i = 0; i < permutation_.size(); ++i) permutation_[i] = i;
    uint8_t j = 0;
    for (size_t i = 0; i < permutation_.size(); ++i) {
        // j is a byte, so the sum wraps modulo 256.
        j += permutation_[i] + (key.empty() ? 0 : key[i % key.size()]);
        std::swap(permutation_[i], permutation_[j]);
    }
}

void _vnArc4Context::dropStart() {
    SecretBytes<1536> dropped;
    process(dropped, dropped.data());
}

void _vnArc4Context::process(ByteView in, uint8_t* out) {
    uint8_t i = i_;
    uint8_t j = j_;
    for (const uint8_t byte : in) {
        const uint32_t atI = permutation_[++i];
        j += atI;
        // Both old values are read before the swap completes; their sum picks the key stream byte.
        const uint32_t atJ = std::exchange(permutation_[j], atI);
        permutation_[i] = atJ;
        *out++ = static_cast<uint8_t>(byte ^ permutation_[(atI + atJ) & 0xFF]);
    }
    i_ = i;
    j_ = j;
}

}  // namespace vantrel
