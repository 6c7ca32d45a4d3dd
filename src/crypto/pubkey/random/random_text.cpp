/*
 * Turns the bytes of a generator into integers, strings, passwords and identifiers. Passwords are
 * built in layers: randomCharacters filters bytes through an alphabet, drawUntilMet repeats blocks
 * of eight until the rules are met, and then judges the joined result again. Batch sizes, block
 * length and retry limits decide how many bytes are drawn, so changing one changes what a seeded
 * generator yields. firebasePushId keeps state between calls, guarded by its mutex.
 */
#include "crypto/pubkey/random/random_text.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/ascii.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr size_t kLargestBatch = 128;
constexpr size_t kPasswordBlockLength = 8;
constexpr int kTriesPerBlock = 5000;
constexpr int kTriesPerPassword = 100;

// The 64 characters stand in ascending ASCII order, so identifiers compare as text the way their
// digits compare as numbers.
constexpr std::string_view kPushAlphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr size_t kPushTimeDigits = 8;
constexpr size_t kPushRandomDigits = 12;

Alphabet bytesIn(std::string_view text) {
    Alphabet bytes;
    for (const uint8_t byte : asBytes(text)) bytes.set(byte);
    return bytes;
}

Alphabet bytesWhere(bool (*test)(char)) {
    Alphabet bytes;
    for (size_t byte = 0; byte < bytes.size(); ++byte) bytes[byte] = test(static_cast<char>(byte));
    return bytes;
}

// Of each of these sets a password needs a character.
std::vector<Alphabet> requiredSets(const PasswordRules& rules) {
    std::vector<Alphabet> sets;
    if (rules.needsDigit) sets.push_back(bytesWhere(isDigit));
    // Two sets, so that one character of each case is needed.
    if (rules.needsBothCases) sets.insert(sets.end(), {bytesWhere(isLower), bytesWhere(isUpper)});
    if (!rules.needsOneOf.empty()) sets.push_back(bytesIn(rules.needsOneOf));
    return sets;
}

bool meetsAll(const Alphabet& present, const std::vector<Alphabet>& required) {
    return std::all_of(required.begin(), required.end(), [&](const Alphabet& set) { return (set & present).any(); });
}

// The first of up to `tries` texts that meets the requirements, or else the last.
template <class Draw>
std::string drawUntilMet(int tries, const std::vector<Alphabet>& required, Draw draw) {
    // Drawn before any test, so there is a result even for one try. The text of the last try is
    // returned untested.
    std::string text = draw();
    while (--tries > 0 && !meetsAll(bytesIn(text), required)) text = draw();
    return text;
}

}  // namespace

Alphabet alphabetOf(bool digits, bool lowerCase, bool upperCase) {
    Alphabet alphabet;
    if (digits) alphabet |= bytesWhere(isDigit);
    if (lowerCase) alphabet |= bytesWhere(isLower);
    if (upperCase) alphabet |= bytesWhere(isUpper);
    return alphabet;
}

int32_t randomInteger(int32_t low, int32_t high, _vnPrng& prng) {
    uint8_t bytes[sizeof(uint32_t)];
    prng.genRandom(bytes);
    // The width can be 2^32, for the full range, which needs 64 bits.
    const auto width = static_cast<uint64_t>(int64_t{high} - low + 1);
    // Scales four bytes to the width without drawing again: for 1 to 6, 0x80000000 * 6 >> 32 is 3,
    // which gives 4.
    return static_cast<int32_t>(low + static_cast<int64_t>(loadBe32(bytes) * width >> 32));
}

std::optional<std::string> randomCharacters(size_t length, const Alphabet& alphabet, _vnPrng& prng) {
    if (length > 0 && alphabet.none()) return std::nullopt;
    DataBuffer batch(std::min(length, kLargestBatch));
    batch.setSecure();
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        prng.genRandom(batch);
        for (const uint8_t byte : batch) {
            // Bytes outside the alphabet are dropped rather than mapped into it, which keeps its
            // characters equally likely. What is left of the last batch is discarded.
            if (alphabet[byte] && text.size() < length) text += static_cast<char>(byte);
        }
    }
    return text;
}

std::optional<std::string> randomPassword(size_t length, const PasswordRules& rules, _vnPrng& prng) {
    // The exclusions are applied last, so they win over `needsOneOf`; a zero byte is left out in
    // any case.
    const Alphabet alphabet =
        (alphabetOf(true, true, true) | bytesIn(rules.needsOneOf)).reset(0) & ~bytesIn(rules.excluded);
    if (alphabet.none()) return std::nullopt;
    std::vector<Alphabet> required = requiredSets(rules);
    // A set with no character left could never be met and would use up all tries, so the
    // requirement is dropped.
    std::erase_if(required, [&](const Alphabet& set) { return (set & alphabet).none(); });

    const auto drawBlock = [&] { return randomCharacters(kPasswordBlockLength, alphabet, prng).value(); };
    return drawUntilMet(kTriesPerPassword, required, [&] {
        std::string password;
        while (password.size() < length) password += drawUntilMet(kTriesPerBlock, required, drawBlock);
        // The cut can remove a needed character: a block of 8 cut to 5 may lose its only digit. So
        // the outer drawUntilMet tests the shortened text.
        password.resize(length);
        return password;
    });
}

std::string firebasePushId(_vnPrng& prng) {
    static std::mutex mutex;
    static int64_t lastTime = 0;
    static std::array<uint8_t, kPushRandomDigits> digits;
    constexpr size_t kRadix = kPushAlphabet.size();

    const std::lock_guard lock(mutex);
    const int64_t now = unixTimeMs();
    // Within the same millisecond the random digits count up by one from the last, so the new
    // identifier sorts after the one before: a final 63 becomes 0 and carries to its left.
    if (std::exchange(lastTime, now) == now) {
        for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
            *digit = (*digit + 1) % kRadix;
            if (*digit != 0) break;
        }
    } else {
        for (uint8_t& digit : digits) digit = static_cast<uint8_t>(randomInteger(0, kRadix - 1, prng));
    }
    std::string id;
    // Writes the time from its lowest digit forwards to the front, always to eight digits, so that
    // the lengths never upset the order.
    for (auto time = static_cast<uint64_t>(now); id.size() < kPushTimeDigits; time /= kRadix) {
        id.insert(id.begin(), kPushAlphabet[time % kRadix]);
    }
    for (const uint8_t digit : digits) id += kPushAlphabet[digit];
    return id;
}

}  // namespace vantrel
