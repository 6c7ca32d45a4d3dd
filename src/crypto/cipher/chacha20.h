#pragma once

#include <vector>

#include "crypto/secret_array.h"

namespace vantrel {

/// The ChaCha20 key stream (RFC 8439).
class ChaCha20 {
public:
    static constexpr size_t kBlockSize = 64;
    using State = SecretArray<uint32_t, 16>;
    using Kernel = void (*)(State& state, ByteView in, uint8_t* out);

    /// What this CPU can run: the portable code first, the fastest last.
    static std::vector<Kernel> kernels();
    static Kernel fastestKernel();

    /// The key has 32 or 16 bytes. The nonce has 12 bytes, or 8 for the form with a 64-bit counter that SSH uses.
    ChaCha20(ByteView key, ByteView nonce, uint32_t counter = 0, Kernel kernel = fastestKernel());

    /// XORs with the key stream; `out` may be the input itself. Every call starts at a fresh block, so a message may be
    /// split only at multiples of kBlockSize.
    void process(ByteView in, uint8_t* out) { kernel_(state_, in, out); }

    /// For code that makes the key stream itself, interleaved with other work; it must advance the counter.
    State& state() { return state_; }

private:
    Kernel kernel_;
    State state_;
};

}  // namespace vantrel
