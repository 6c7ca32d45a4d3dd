#pragma once

#include <cstdint>

namespace vantrel {

/// The product of two bytes in the field GF(2^8) with the given 9-bit polynomial.
constexpr uint8_t gf256Multiply(unsigned a, unsigned b, unsigned polynomial) {
    unsigned product = 0;
    for (; b != 0; b >>= 1) {
        product ^= a * (b & 1);
        a = (a << 1) ^ (polynomial * (a >> 7));
    }
    return static_cast<uint8_t>(product);
}

}  // namespace vantrel
