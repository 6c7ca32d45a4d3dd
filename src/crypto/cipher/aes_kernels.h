// The rounds behind aes.h, for each kind of CPU.
#pragma once

#include <vector>

#include "crypto/secret_array.h"

namespace vantrel::aes {

struct RoundKeys {
    /// Four columns for each round, the first byte of a column in the low bits.
    SecretArray<uint32_t, 60> words;
    int rounds = 0;
};

struct Kernel {
    uint32_t (*subWord)(uint32_t word);
    void (*encrypt)(const RoundKeys& keys, ByteView in, uint8_t* out);
    void (*decrypt)(const RoundKeys& keys, ByteView in, uint8_t* out);
    /// Null where BlockCipher's own code is as good.
    void (*cbcEncrypt)(const RoundKeys& keys, uint8_t* chain, ByteView in, uint8_t* out);
    void (*ctr32)(const RoundKeys& keys, const uint8_t* counter, ByteView in, uint8_t* out);
};

/// What this CPU can run: the portable code first, the fastest last.
std::vector<const Kernel*> kernels();
const Kernel& fastestKernel();

#ifdef __x86_64__
extern const Kernel kAesNiKernel;
extern const Kernel kVaes256Kernel;
extern const Kernel kVaesKernel;
#endif

}  // namespace vantrel::aes
