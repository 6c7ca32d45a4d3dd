// GHASH, the authenticator of GCM (SP 800-38D). It is computed as POLYVAL over byte-reversed blocks (RFC 8452
// appendix A), which suits carry-less multipliers and needs no tables indexed by secrets.
#pragma once

#include <vector>

#include "crypto/secret_array.h"

namespace vantrel::ghash {

/// A block read as a big-endian number.
struct Element {
    uint64_t low = 0;
    uint64_t high = 0;
};

/// H^16 down to H^1, so that a run of blocks needs only one reduction.
inline constexpr size_t kPowerCount = 16;
using Powers = SecretArray<Element, kPowerCount>;

/// For each 16-byte block: accumulator = (accumulator + block) * H.
using Kernel = void (*)(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count);

/// What this CPU can run: the portable code first, the fastest last.
std::vector<Kernel> kernels();
Kernel fastestKernel();

#ifdef __x86_64__
void absorbClmul(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count);
void absorbClmul256(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count);
void absorbWideClmul(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count);
#endif

/// The hash subkey H, made ready once for any number of messages.
class Key {
public:
    explicit Key(const uint8_t* subkey, Kernel kernel = fastestKernel());

    void absorb(Element& accumulator, const uint8_t* blocks, size_t count) const {
        kernel_(accumulator, powers_, blocks, count);
    }

private:
    Kernel kernel_;
    Powers powers_;
};

}  // namespace vantrel::ghash
