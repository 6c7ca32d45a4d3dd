/*
 * Runs a Diffie-Hellman exchange modulo a prime p. The group comes from the table of known primes,
 * from a search for a new safe prime, or from the caller; create_E then draws the private exponent
 * and computes the public value, and find_K raises the peer's value to the same exponent. The
 * calls must come in that order, since the steps share the group and the exponent through the
 * object.
 */
#include "crypto/pubkey/dh/dh.h"

#include "core/log_base.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "crypto/pubkey/bignum/primes.h"
#include "crypto/pubkey/random/prng.h"

namespace vantrel {
namespace {

constexpr std::string_view kKnownPrimes[] = {
#include "crypto/pubkey/dh/modp_primes.inc"
};
// Counted from one, like the indexes in kIkeGroups.
constexpr int kDefaultIndex = 2;

struct IkeGroup {
    int number;
    int index;
};
constexpr IkeGroup kIkeGroups[] = {{14, 4}, {16, 6}, {18, 8}};

constexpr int kMinPrimeBits = 8;
constexpr int kMaxPrimeBits = 32'000;
constexpr int kMaxExponentBits = 60'000;

// The residue class in which a generator's primes are sought.
struct PrimeForm {
    uint64_t generator;
    uint64_t step;
    uint64_t remainder;
};
// 11 modulo 24 means 3 modulo 8, which makes 2 a non-residue, and keeps 3 from dividing p or q =
// (p - 1) / 2. An example is p = 59 with q = 29.
constexpr PrimeForm kFormOfTwo{2, 24, 11};
// 3 modulo 5 makes 5 a non-residue, as for p = 23 with q = 11.
constexpr PrimeForm kFormOfFive{5, 10, 3};

// Enough Miller-Rabin rounds to keep the error on a random candidate below 2^-80 (HAC, table 4.4).
size_t roundsFor(size_t bits) {
    struct Row {
        size_t fromBits;
        size_t rounds;
    };
    constexpr Row kRows[] = {{1300, 2}, {850, 3}, {650, 4},  {550, 5},  {450, 6}, {400, 7},
                             {350, 8},  {300, 9}, {250, 12}, {200, 15}, {150, 18}};
    constexpr size_t kRoundsWhenShort = 27;
    // The rows descend, so the first match is the right one: 1023 bits take the row of 850 and 3
    // rounds.
    for (const Row& row : kRows) {
        if (bits >= row.fromBits) return row.rounds;
    }
    return kRoundsWhenShort;
}

bool areBothPrime(const mp_int& q, const mp_int& p, size_t rounds) {
    // One cheap round on q comes first, to drop a composite q before the full tests.
    return mp_prime_miller_rabin(q, 1) && mp_prime_miller_rabin(p, rounds) && mp_prime_miller_rabin(q, rounds);
}

// Walks up from a random start, so the smallest sizes, which may have no such prime, can give a longer one.
std::optional<mp_int> findSafePrime(size_t bits, const PrimeForm& form, LogBase& log) {
    const mp_int random = mp_int::powerOfTwo(bits - 1) + randomBits(bits - 1);
    // Moves up to the next number of the residue class: with step 24 and remainder 11, 130 becomes
    // 131.
    const mp_int start = random + mp_mod(form.remainder - random, form.step);
    PrimeSieve p(start, form.step);
    // The start is odd, so the shift gives (p - 1) / 2. Half the step keeps that relation as long
    // as both sieves advance together.
    PrimeSieve q(start >> 1, form.step / 2);
    while (p.hasSmallFactor() || q.hasSmallFactor() ||
           !areBothPrime(q.candidate(), p.candidate(), roundsFor(bits - 1))) {
        if (log.abortRequested()) return log.fail("Aborted by application.");
        p.advance();
        q.advance();
    }
    return p.candidate();
}

// Zero when q leaves no room for an exponent.
mp_int drawExponent(size_t bits, const mp_int& q) {
    const mp_int low = mp_int::powerOfTwo(bits);
    if (low >= q) return randomInRange(2, q);
    // Adding 2^bits sets a lower bound for the exponent, and the minimum keeps it from passing q
    // or 2^(bits + 1).
    return low + randomInRange(0, std::min(low, q - low));
}

}  // namespace

// Resets the whole object, so that no exponent or public value of an earlier group stays behind.
void VantrelDh::startGroup(mp_int p, mp_int g) {
    *this = {};
    p_ = std::move(p);
    g_ = std::move(g);
}

// An unlisted group number selects the default prime; the caller is not told.
void VantrelDh::useKnownPrime(int group) {
    for (const IkeGroup& known : kIkeGroups) {
        if (known.number == group) return useKnownPrimeByIndex(known.index);
    }
    useKnownPrimeByIndex(kDefaultIndex);
}

void VantrelDh::useKnownPrimeByIndex(int index) {
    if (index < 1 || index > std::ssize(kKnownPrimes)) index = kDefaultIndex;
    startGroup(mp_read_radix(kKnownPrimes[index - 1], 16), 2);
}

bool VantrelDh::genPG(int bits, int generator, LogBase& log) {
    if (bits < kMinPrimeBits || bits > kMaxPrimeBits) return log.fail("The prime must have 8 to 32000 bits.");
    const PrimeForm& form = generator == 5 ? kFormOfFive : kFormOfTwo;
    // The old group stays in place if the search is aborted.
    auto prime = findSafePrime(static_cast<size_t>(bits), form, log);
    if (!prime) return false;
    startGroup(std::move(*prime), form.generator);
    return true;
}

bool VantrelDh::setPG(mp_int p, mp_int g) {
    // Stored before the check, so the numbers are in place even when the result is false.
    p_ = std::move(p);
    g_ = std::move(g);
    return p_ > 1;
}

bool VantrelDh::create_E(int numBits, LogBase& log) {
    LogContextExitor context(log, "create_E", log.verbose());
    // Cleared first, so that a failure below leaves no earlier public value.
    publicValue_ = {};
    if (numBits < 1 || numBits > kMaxExponentBits) return log.fail("The exponent must have 1 to 60000 bits.");
    exponent_ = drawExponent(static_cast<size_t>(numBits), p_ >> 1);
    // A failed power becomes zero and is reported together with an exponent of zero.
    if (!exponent_.isZero()) publicValue_ = mp_exptmod(g_, exponent_, p_).value_or(0);
    if (publicValue_.isZero()) return log.fail("No usable Diffie-Hellman group is set.");
    return true;
}

std::optional<mp_int> VantrelDh::find_K(const mp_int& peerE, LogBase& log) const {
    if (exponent_.isZero()) return log.fail("There is no private exponent: E must be created first.");
    // Only 2 to p - 2 pass: the powers of 0, 1 and p - 1 are just 0, 1 or p - 1, whatever the
    // exponent.
    if (peerE <= 1 || peerE >= p_ - 1) return log.fail("The peer's Diffie-Hellman value is out of range.");
    auto secret = mp_exptmod(peerE, exponent_, p_);
    if (!secret || secret->isZero()) return log.fail("The Diffie-Hellman secret is zero.");
    return secret;
}

}  // namespace vantrel
