// The "nothing up my sleeve" numbers that several algorithms share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel {

/// The fractional part of pi: HAVAL's constants and Blowfish's initial tables.
inline constexpr std::array<uint32_t, 18 + 4 * 256> kPiWords = {
#include "crypto/hash/pi_words.inc"
};

/// The fractional parts of the square roots of the first primes: the initial values of SHA-2 and BLAKE2b.
inline constexpr std::array<uint64_t, 16> kPrimeSquareRoots = {
#include "crypto/hash/prime_square_roots.inc"
};

/// The fractional parts of their cube roots: the round constants of SHA-512.
inline constexpr std::array<uint64_t, 80> kSha512RoundConstants = {
#include "crypto/hash/prime_cube_roots.inc"
};

inline constexpr auto kSha256RoundConstants = [] {
    std::array<uint32_t, 64> constants{};
    for (size_t i = 0; i < constants.size(); ++i) constants[i] = static_cast<uint32_t>(kSha512RoundConstants[i] >> 32);
    return constants;
}();

}  // namespace vantrel
