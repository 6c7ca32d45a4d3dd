/*
 * Wraps the process-wide random source as a generator object and draws uniform big numbers from
 * whichever generator is given.
 */
#include "crypto/pubkey/random/prng.h"
#include "core/secret_buffer.h"

namespace vantrel {
namespace {

class SystemPrng final : public _vnPrng {
public:
    void genRandom(MutableByteView out) override { fillRandom(out); }
};

}  // namespace

_vnPrng& systemPrng() {
    static SystemPrng prng;
    return prng;
}

mp_int randomBits(size_t bits, _vnPrng& prng) {
    DataBuffer bytes = secretBuffer();
    prng.genRandom(bytes.extend((bits + 7) / 8));
    // 12 bits take two bytes, of which the first keeps 0xFF >> 4, its low four bits.
    if (bits % 8 != 0) bytes[0] &= 0xFF >> (8 - bits % 8);
    return mp_int::fromBytes(bytes);
}

// Drawing again, where a reduction would favour the small values.
mp_int randomInRange(const mp_int& low, const mp_int& limit, _vnPrng& prng) {
    if (low >= limit) return {};
    // Counting the bits of limit - 1 spares one when the limit is a power of two: 256 needs 8.
    const size_t bits = (limit - 1).bitCount();
    for (;;) {
        if (mp_int value = randomBits(bits, prng); value >= low && value < limit) return value;
    }
}

}  // namespace vantrel
