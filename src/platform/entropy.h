// The system's random generator, and wiping of secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel {

/// Fills `out` from the kernel's generator. Throws std::system_error if there is none: no caller can go on without.
void fillRandom(std::span<uint8_t> out);

/// Zeroes memory in a way that the compiler cannot leave out.
void secureWipe(void* memory, size_t size);

}  // namespace vantrel
