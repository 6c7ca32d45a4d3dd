// The compression functions behind sha.h, one for each kind of CPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel::sha {

using Kernel32 = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);
using Kernel64 = void (*)(uint64_t* state, const uint8_t* blocks, size_t count);
using KeccakKernel = void (*)(uint64_t* lanes);

/// What this CPU can run: the portable code first, the fastest last.
std::vector<Kernel32> sha1Kernels();
std::vector<Kernel32> sha256Kernels();
std::vector<Kernel64> sha512Kernels();
std::vector<KeccakKernel> keccakKernels();

#ifdef __x86_64__
void sha1ShaNi(uint32_t* state, const uint8_t* blocks, size_t count);
void sha256ShaNi(uint32_t* state, const uint8_t* blocks, size_t count);
void sha512Avx2(uint64_t* state, const uint8_t* blocks, size_t count);
#endif

}  // namespace vantrel::sha
