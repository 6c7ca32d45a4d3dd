/*
 * Serves random bytes, numbers and text from a Fortuna generator that is seeded only when it is
 * first needed. Draws go through generator(), which adds system entropy if none was supplied,
 * reseeds once and refreshes the key after a fork, so new drawing code should not use generator_
 * directly. GetEntropy and GetEntropyBytes bypass that generator and read the system source.
 * Entropy that is to decide the output has to be added before the first draw.
 */
#include "api/pubkey/cls_prng.h"

#include <algorithm>

#include "api/text/cls_bin_data.h"
#include "core/cp1252.h"
#include "core/secret_buffer.h"
#include "core/vantrel_rand.h"
#include "crypto/pubkey/random/random_text.h"
#include "frame/method_frame.h"
#include "platform/system_info.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

constexpr int kAutomaticEntropyBytes = 32;
constexpr int kLongestString = 10'000'000;
constexpr int kShortestPassword = 6;
constexpr int kLongestPassword = 512;
constexpr std::string_view kNoCharacters = "There are no characters to choose from.";

// Gives an empty result only for a count of zero or less. That check comes before the cast, which
// would turn -1 into a huge size.
std::optional<DataBuffer> systemEntropy(int count, LogBase& log) {
    if (log.verbose() || count <= 0) log.LogDataLong("numBytes", count);
    if (count <= 0) return log.fail("Memory alloc failure.");
    return VantrelRand::randomBytes(static_cast<size_t>(count));
}

void logEncoding(std::string_view encoding, LogBase& log) {
    if (log.verbose()) log.LogData("encoding", encoding);
}

}  // namespace

bool ClsPrng::addEntropy(ByteView entropy, LogBase& log) {
    if (log.verbose()) log.LogDataLong("numEntropyBytes", entropy.size());
    // Empty input must not set hasEntropy_, or generator() would skip the system entropy and start
    // with nothing added.
    if (entropy.empty()) return false;
    LogContextExitor context(log, "fortunaAddEntropy");
    generator_.addEntropy(entropy);
    hasEntropy_ = true;
    return true;
}

_vnPrng& ClsPrng::generator(LogBase& log) {
    if (!hasEntropy_) {
        log.LogInfo("Automatically adding 32 bytes of entropy...");
        // value() cannot throw here, because systemEntropy gives no result only for counts below 1
        // and this one is 32.
        addEntropy(systemEntropy(kAutomaticEntropyBytes, log).value(), log);
        // Set only on this path. If the caller's entropy came first, it stays empty and the fork
        // step below is skipped, so that entropy alone still decides the output.
        selfSeededIn_ = currentProcessId();
    }
    // exchange returns the old flag while setting it, so the reseed runs on the first call only.
    // It must follow the step above, which makes sure there is entropy to seed from.
    if (!std::exchange(isSeeded_, true)) {
        LogContextExitor context(log, "fortunaReseed");
        generator_.reseed();
    }
    // The child of a fork would otherwise draw the same keys as its parent.
    if (selfSeededIn_ && selfSeededIn_ != currentProcessId()) {
        // Example: seeded in process 100 and forked to 101, the child finds 100 stored, mixes in
        // 32 fresh bytes and stores 101, so its next draw skips this step.
        generator_.mixIntoKey({VantrelRand::randomBytes(kAutomaticEntropyBytes)});
        selfSeededIn_ = currentProcessId();
    }
    return generator_;
}

bool ClsPrng::genRandomDb(int count, DataBuffer& out, LogBase& log) {
    if (count < 0) return log.fail("The number of bytes is negative.");
    // A count of zero succeeds without touching the generator, so it does not trigger seeding
    // either.
    if (count > 0) generator(log).genRandom(out.extend(static_cast<size_t>(count)));
    return true;
}

bool ClsPrng::GetEntropy(int numBytes, std::string_view encoding, std::string& out) {
    MethodFrame call(*this, "GetEntropy");
    logEncoding(encoding, call.log());
    const auto entropy = systemEntropy(numBytes, call.log());
    return call.finish(entropy && encodeBytesByName(encoding, *entropy, out));
}

bool ClsPrng::GetEntropyBytes(int numBytes, DataBuffer& out) {
    MethodFrame call(*this, "GetEntropyBytes");
    auto entropy = systemEntropy(numBytes, call.log());
    // On failure the caller's buffer keeps its old content, unlike in GenRandomBytes, which clears
    // it first.
    if (entropy) out = std::move(*entropy);
    return call.finish(entropy.has_value());
}

bool ClsPrng::AddEntropy(std::string_view entropy, std::string_view encoding) {
    MethodFrame call(*this, "AddEntropy");
    logEncoding(encoding, call.log());
    DataBuffer bytes = secretBuffer();
    // Text that cannot be decoded adds nothing, and text that decodes to no bytes fails in
    // addEntropy.
    return call.finish(appendEncodedChecked(bytes, utf8ToAnsi(entropy), encoding) && addEntropy(bytes, call.log()));
}

bool ClsPrng::AddEntropyBytes(ByteView entropy) {
    MethodFrame call(*this, "AddEntropyBytes");
    return call.finish(addEntropy(entropy, call.log()));
}

bool ClsPrng::ExportEntropy(std::string& out) {
    MethodFrame call(*this, "ExportEntropyPools");
    out = generator_.exportEntropy();
    return call.finish(true);
}

bool ClsPrng::ImportEntropy(std::string_view entropy) {
    MethodFrame call(*this, "ImportEntropyPools");
    // hasEntropy_ is not changed here, so a first draw after an import still adds system entropy
    // unless AddEntropy or AddEntropyBytes supplied some.
    generator_.importEntropy(entropy);
    return call.finish(true);
}

bool ClsPrng::GenRandom(int numBytes, std::string_view encoding, std::string& out) {
    MethodFrame call(*this, "GenRandom");
    logEncoding(encoding, call.log());
    DataBuffer bytes = secretBuffer();
    return call.finish(genRandomDb(numBytes, bytes, call.log()) && encodeBytesByName(encoding, bytes, out));
}

bool ClsPrng::GenRandomBytes(int numBytes, DataBuffer& out) {
    MethodFrame call(*this, "GenRandomBytes");
    // genRandomDb appends, so the buffer is emptied first to return exactly numBytes bytes.
    out.clear();
    return call.finish(genRandomDb(numBytes, out, call.log()));
}

bool ClsPrng::GenRandomBd(int numBytes, ClsBinData& target) {
    MethodFrame call(*this, "GenRandomBd");
    // Nothing is cleared here: the new bytes go after those the target already holds.
    return call.finish(genRandomDb(numBytes, target.data, call.log()));
}

int ClsPrng::RandomInt(int low, int high) {
    MethodFrame call(*this, "RandomInt");
    // Equal bounds leave nothing to choose, so the generator is neither seeded nor advanced.
    if (low == high) return low;
    // The bounds may come in either order: RandomInt(10, 1) draws with 1 as the low and 10 as the
    // high bound.
    const int value = randomInteger(std::min(low, high), std::max(low, high), generator(call.log()));
    call.finish(true);
    return value;
}

bool ClsPrng::RandomString(int length, bool digits, bool lowerCase, bool upperCase, std::string& out) {
    MethodFrame call(*this, "RandomString");
    out.clear();
    if (length < 0 || length > kLongestString) {
        call.log().LogDataLong("invalidLength", length);
        return false;
    }
    // Comes before the alphabet is built, so length 0 succeeds even with all three character kinds
    // switched off.
    if (length == 0) return call.finish(true);
    const Alphabet alphabet = alphabetOf(digits, lowerCase, upperCase);
    auto text = randomCharacters(static_cast<size_t>(length), alphabet, generator(call.log()));
    if (!text) return call.fail(kNoCharacters);
    out = std::move(*text);
    return call.finish(true);
}

bool ClsPrng::RandomPassword(int length, bool mustIncludeDigit, bool upperAndLowerCase, std::string_view mustHaveOneOf,
                             std::string_view excludeChars, std::string& out) {
    MethodFrame call(*this, "RandomPassword");
    out.clear();
    // Both limits are allowed: 6 and 512 pass, 5 and 513 fail.
    if (length < kShortestPassword || length > kLongestPassword) {
        call.log().LogError("password length must be a minimum of 6 chars and no more than 512 chars.");
        call.log().LogDataLong("invalidLength", length);
        return false;
    }
    // The rules are applied to ANSI text and the password is turned back into UTF-8 below, so the
    // two conversions belong together.
    const PasswordRules rules{mustIncludeDigit, upperAndLowerCase, utf8ToAnsi(mustHaveOneOf), utf8ToAnsi(excludeChars)};
    const auto password = randomPassword(static_cast<size_t>(length), rules, generator(call.log()));
    if (!password) return call.log().fail(kNoCharacters);
    out = ansiToUtf8(*password);
    return call.finish(true);
}

bool ClsPrng::FirebasePushId(std::string& out) {
    MethodFrame call(*this, "FirebasePushId");
    out = firebasePushId(generator(call.log()));
    return true;
}

}  // namespace vantrel
