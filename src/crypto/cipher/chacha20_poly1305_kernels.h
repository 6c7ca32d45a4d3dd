// ChaCha20 with Poly1305 over its ciphertext in one pass, for CPUs that can make the key stream in the vector unit
// while the integer unit absorbs the ciphertext.
#pragma once

#include <vector>

#include "crypto/cipher/chacha20.h"
#include "crypto/hash/poly1305_kernels.h"

namespace vantrel::chacha_poly {

/// Encrypts or decrypts a run of whole chunks of kChunkSize bytes at the start of `in`, advancing the cipher's counter,
/// and absorbs their ciphertext (the output when encrypting, the input when decrypting) into the accumulator. Gives how
/// many bytes it took. `out` may be the input itself.
using Kernel = size_t (*)(ChaCha20::State& state, poly1305::Limbs& accumulator, const poly1305::Limbs& r, ByteView in,
                          uint8_t* out, bool encrypting);

inline constexpr size_t kChunkSize = 512;

/// What this CPU can run: the cipher and the authenticator one after the other first, the fastest last.
std::vector<Kernel> kernels();
Kernel fastestKernel();

#ifdef __x86_64__
size_t processAvx2(ChaCha20::State& state, poly1305::Limbs& accumulator, const poly1305::Limbs& r, ByteView in,
                   uint8_t* out, bool encrypting);
/// The key stream alone, as a ChaCha20::Kernel.
void keyStreamAvx2(ChaCha20::State& state, ByteView in, uint8_t* out);
#endif

}  // namespace vantrel::chacha_poly
