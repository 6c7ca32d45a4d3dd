// Random generators as objects, and random big numbers.
#pragma once

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

/// Where key generation and signing take their random bytes from, for callers that may bring their own generator.
class _vnPrng {
public:
    virtual ~_vnPrng() = default;
    virtual void genRandom(MutableByteView out) = 0;
};

/// The process-wide source of core/vantrel_rand.h; any thread may use it.
_vnPrng& systemPrng();

/// Uniform below 2^bits.
mp_int randomBits(size_t bits, _vnPrng& prng = systemPrng());

/// Uniform from `low` up to but without `limit`, which should be well above it. Zero when the range is empty.
mp_int randomInRange(const mp_int& low, const mp_int& limit, _vnPrng& prng = systemPrng());

}  // namespace vantrel
