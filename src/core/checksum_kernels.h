// The implementations behind core/checksums.h, one for each kind of CPU.
#pragma once

#include <vector>

#include "core/bytes.h"

namespace vantrel::checksums {

using Kernel = uint32_t (*)(uint32_t checksum, ByteView data);

inline constexpr uint32_t kAdlerModulus = 65521;
/// The most bytes that can be summed before a 32-bit Adler sum may overflow.
inline constexpr size_t kAdlerRun = 5552;

/// Multiplies a CRC register by x, modulo the CRC polynomial.
constexpr uint32_t crcTimesX(uint32_t value) {
    return (value >> 1) ^ ((value & 1) ? 0xEDB88320 : 0);
}

uint32_t crc32Portable(uint32_t crc, ByteView data);
uint32_t adler32Portable(uint32_t adler, ByteView data);

/// What this CPU can run: the portable code first, the fastest last.
std::vector<Kernel> crc32Kernels();
std::vector<Kernel> adler32Kernels();

}  // namespace vantrel::checksums
