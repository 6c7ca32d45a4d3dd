// Prime tests and the sieve behind every search for a prime.
#pragma once

#include <vector>

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

inline constexpr size_t kDefaultPrimeRounds = 8;

/// Trial division, then Miller-Rabin with the first `rounds` primes as bases.
[[nodiscard]] bool mp_prime_is_prime(const mp_int& candidate, size_t rounds = kDefaultPrimeRounds);

/// Miller-Rabin alone, for a candidate that has been through a sieve.
[[nodiscard]] bool mp_prime_miller_rabin(const mp_int& candidate, size_t rounds);

/// Walks start, start + step, start + 2 step ... and knows at each place whether a small prime divides the number.
class PrimeSieve {
public:
    PrimeSieve(mp_int start, mp_int step);

    bool hasSmallFactor() const { return hasSmallFactor_; }
    mp_int candidate() const { return start_ + step_ * stepsTaken_; }
    void advance();

private:
    using Remainders = std::vector<uint16_t, WipingAllocator<uint16_t>>;

    mp_int start_;
    mp_int step_;
    uint64_t stepsTaken_ = 0;
    Remainders ofCandidate_;
    Remainders ofStep_;
    bool hasSmallFactor_ = false;
};

/// The first prime among start, start + step ... The two must have no common factor.
mp_int firstPrimeFrom(const mp_int& start, const mp_int& step);

}  // namespace vantrel
