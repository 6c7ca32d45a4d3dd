// Arithmetic modulo 2^130 - 5 behind poly1305.h, for each kind of CPU.
#pragma once

#include <array>
#include <vector>

#include "core/bytes.h"

namespace vantrel::poly1305 {

/// 44, 44 and 42 bits, the least significant first; each may run a few bits over.
using Limbs = std::array<uint64_t, 3>;
using Wide = __uint128_t;

inline constexpr uint64_t kLow44 = (uint64_t{1} << 44) - 1;
inline constexpr uint64_t kLow42 = (uint64_t{1} << 42) - 1;

constexpr Limbs toLimbs(uint64_t low, uint64_t high) {
    return {low & kLow44, (low >> 44 | high << 20) & kLow44, high >> 24};
}

/// Adds one block, with `topBit` added to its last limb, and multiplies by r.
void absorbBlock(Limbs& accumulator, const Limbs& r, const uint8_t* block, uint64_t topBit);

/// Absorbs whole 16-byte blocks.
using Kernel = void (*)(Limbs& accumulator, const Limbs& r, const uint8_t* blocks, size_t count);

/// What this CPU can run: the portable code first, the fastest last.
std::vector<Kernel> kernels();
Kernel fastestKernel();

}  // namespace vantrel::poly1305
