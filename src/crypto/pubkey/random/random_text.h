// Random numbers, strings, passwords and identifiers from a generator. How many bytes each takes from it is fixed, so
// that a seeded generator gives the same results in every version.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/pubkey/random/prng.h"

namespace vantrel {

/// The bytes that a random text may hold.
using Alphabet = std::bitset<256>;

Alphabet alphabetOf(bool digits, bool lowerCase, bool upperCase);

/// What a password must and must not hold, in a single-byte charset.
struct PasswordRules {
    bool needsDigit = false;
    bool needsBothCases = false;
    std::string needsOneOf;
    std::string excluded;
};

/// From `low` to `high` inclusive, which must be in order.
int32_t randomInteger(int32_t low, int32_t high, _vnPrng& prng);

/// Nothing when characters are wanted from an empty alphabet.
std::optional<std::string> randomCharacters(size_t length, const Alphabet& alphabet, _vnPrng& prng);

/// Letters, digits and the characters of `needsOneOf`. Rules that contradict each other are given up, not refused.
std::optional<std::string> randomPassword(size_t length, const PasswordRules& rules, _vnPrng& prng);

/// Twenty characters that sort in the order in which the process made them: the time, then a random number.
std::string firebasePushId(_vnPrng& prng);

}  // namespace vantrel
