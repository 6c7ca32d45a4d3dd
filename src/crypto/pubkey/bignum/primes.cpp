/*
 * Decides whether numbers are prime and searches arithmetic progressions for primes, all on one
 * table of small primes built at compile time. The table answers directly for numbers below its
 * limit, supplies the trial divisors and the Miller-Rabin bases, and drives the sieve. The sieve
 * keeps one remainder per table prime and updates it by addition, so that a search pays for
 * Miller-Rabin only where no sieved prime divides the candidate.
 */
#include "crypto/pubkey/bignum/primes.h"

#include <algorithm>
#include <array>

#include "crypto/pubkey/bignum/montgomery.h"

namespace vantrel {
namespace {

constexpr size_t kSieveLimit = 1 << 14;
constexpr size_t kPrimesBelowLimit = 1900;
constexpr size_t kTrialDivisors = 256;

constexpr auto kSmallPrimes = [] {
    std::array<uint16_t, kPrimesBelowLimit> primes{};
    bool composite[kSieveLimit] = {};
    size_t count = 0;
    for (size_t number = 2; number < kSieveLimit; ++number) {
        if (composite[number]) continue;
        primes[count++] = static_cast<uint16_t>(number);
        // Smaller multiples have a smaller prime factor and are already struck out.
        for (size_t multiple = number * number; multiple < kSieveLimit; multiple += number) composite[multiple] = true;
    }
    return primes;
}();
// A zero left at the end would mean too few primes for the array, and would break both the binary
// search and the remainders.
static_assert(kSmallPrimes.back() != 0);

// One round for the modulus oddPart * 2^twos + 1.
bool passesRound(const MontgomeryModulus& ring, uint16_t base, const mp_int& oddPart, size_t twos) {
    const auto minusOne = ring.subtract(ring.enter(0), ring.one());
    auto value = ring.power(ring.enter(base), oddPart, oddPart.bitCount() + twos);
    if (value == ring.one()) {
        return true;
    }
    // Squares up to twos - 1 times in search of -1. For 13 = 3 * 2^2 + 1 and base 2: 2^3 = 8, and
    // one squaring gives 64 mod 13 = 12, which is -1, so the round passes.
    for (size_t i = 1; i < twos && value != minusOne; ++i) {
        value = ring.multiply(value, value);
    }
    return value == minusOne;
}

}  // namespace

bool mp_prime_miller_rabin(const mp_int& candidate, size_t rounds) {
    // Negative numbers end here too. Beyond this point the candidate exceeds every base, so no
    // base is zero modulo it.
    if (candidate < kSieveLimit) {
        return !candidate.isNegative() &&
               std::binary_search(kSmallPrimes.begin(), kSmallPrimes.end(), candidate.low64());
    }
    if (!candidate.isOdd()) {
        return false;
    }
    const MontgomeryModulus ring(candidate);
    const mp_int even = candidate - 1;
    const size_t twos = even.trailingZeroBits();
    const mp_int oddPart = even >> twos;
    const auto bases = std::span(kSmallPrimes).first(std::clamp<size_t>(rounds, 1, kTrialDivisors));
    return std::all_of(bases.begin(), bases.end(),
                       [&](uint16_t base) { return passesRound(ring, base, oddPart, twos); });
}

bool mp_prime_is_prime(const mp_int& candidate, size_t rounds) {
    for (const uint16_t prime : std::span(kSmallPrimes).first(kTrialDivisors)) {
        if (candidate.remainder(prime) == 0) {
            return candidate == prime;
        }
    }
    return mp_prime_miller_rabin(candidate, rounds);
}

PrimeSieve::PrimeSieve(mp_int start, mp_int step) : start_(std::move(start)), step_(std::move(step)) {
    for (const uint16_t prime : kSmallPrimes) {
        // The table ascends, so the larger primes are left out as well: a start of 11 is sieved by
        // 2, 3, 5 and 7 only. The remainders thus match the front of the table, index for index.
        if (start_.limbs().size() <= 1 && start_.low64() <= prime) {
            break;  // it would strike out the prime itself
        }
        ofCandidate_.push_back(static_cast<uint16_t>(start_.remainder(prime)));
        ofStep_.push_back(static_cast<uint16_t>(step_.remainder(prime)));
        hasSmallFactor_ |= ofCandidate_.back() == 0;
    }
}

void PrimeSieve::advance() {
    bool divisible = false;
    for (size_t i = 0; i < ofCandidate_.size(); ++i) {
        const auto sum = static_cast<uint16_t>(ofCandidate_[i] + ofStep_[i]);
        // For the prime 7, 5 + 4 = 9 becomes 2, while 1 + 2 = 3 stays, since 3 - 7 wraps to 65532.
        ofCandidate_[i] = std::min(sum, static_cast<uint16_t>(sum - kSmallPrimes[i]));  // the wrong one wraps around
        divisible |= ofCandidate_[i] == 0;
    }
    hasSmallFactor_ = divisible;
    ++stepsTaken_;
}

// With a common factor in start and step, every candidate would share it and the loop might never
// end.
mp_int firstPrimeFrom(const mp_int& start, const mp_int& step) {
    PrimeSieve sieve(start, step);
    while (sieve.hasSmallFactor() || !mp_prime_miller_rabin(sieve.candidate(), kDefaultPrimeRounds)) {
        sieve.advance();
    }
    return sieve.candidate();
}

}  // namespace vantrel
