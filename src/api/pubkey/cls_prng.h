// Prng: random bytes, numbers, strings and passwords.
#pragma once

#include "crypto/pubkey/random/fortuna.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;

/// Seeds itself from the system, unless it was given entropy before its first use: then that alone decides its output.
class ClsPrng final : public ClsBase {
public:
    bool GetEntropy(int numBytes, std::string_view encoding, std::string& out);
    bool GetEntropyBytes(int numBytes, DataBuffer& out);
    bool AddEntropy(std::string_view entropy, std::string_view encoding);
    bool AddEntropyBytes(ByteView entropy);
    bool ExportEntropy(std::string& out);
    bool ImportEntropy(std::string_view entropy);

    bool GenRandom(int numBytes, std::string_view encoding, std::string& out);
    bool GenRandomBytes(int numBytes, DataBuffer& out);
    bool GenRandomBd(int numBytes, ClsBinData& target);
    int RandomInt(int low, int high);
    bool RandomString(int length, bool digits, bool lowerCase, bool upperCase, std::string& out);
    bool RandomPassword(int length, bool mustIncludeDigit, bool upperAndLowerCase, std::string_view mustHaveOneOf,
                        std::string_view excludeChars, std::string& out);
    bool FirebasePushId(std::string& out);

    std::string_view get_PrngName() const { return "fortuna"; }
    void put_PrngName(std::string_view) {}

    /// Appends random bytes; fails only for a negative count.
    bool genRandomDb(int count, DataBuffer& out, LogBase& log);
    /// The generator, seeded and ready.
    _vnPrng& generator(LogBase& log);

private:
    bool addEntropy(ByteView entropy, LogBase& log);

    _vnPrngFortuna generator_;
    bool hasEntropy_ = false;
    bool isSeeded_ = false;
    std::optional<int> selfSeededIn_;  ///< the process in which it last took entropy from the system
};

}  // namespace vantrel
