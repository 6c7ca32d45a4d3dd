/*
 * Connects the Python type Prng to ClsPrng. Two byte sources sit side by side: the GetEntropy pair
 * reads the system's generator, while the GenRandom and Random calls draw on the object's own
 * Fortuna state. AddEntropy, ImportEntropy and ExportEntropy work on the pools behind that state.
 */
#include "api/pubkey/cls_prng.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

// Order matters to callers: entropy added before the first draw makes the output repeatable, so a
// change that draws bytes earlier would alter seeded sequences. RandomInt includes both ends, so
// RandomInt(1, 6) has six possible results. The cls_bin_data.h include serves GenRandomBd, which
// takes a BinData.
const PythonType prngType = type<ClsPrng>("Prng", "A Fortuna random generator. Entropy added before its first use makes it repeatable.", {logMembers()}, {
    action<&ClsPrng::GetEntropy>("GetEntropy(numBytes, encoding)", "Returns bytes of the system's generator as encoded text."),
    action<&ClsPrng::GetEntropyBytes>("GetEntropyBytes(numBytes)", "Returns bytes of the system's generator."),
    action<&ClsPrng::AddEntropy>("AddEntropy(entropy, encoding)", "Adds up to 32 bytes of entropy, given as encoded text."),
    action<&ClsPrng::AddEntropyBytes>("AddEntropyBytes(entropy)", "Adds up to 32 bytes of entropy."),
    action<&ClsPrng::ExportEntropy>("ExportEntropy()", "Returns digests of the entropy pools in base64."),
    action<&ClsPrng::ImportEntropy>("ImportEntropy(entropy)", "Feeds the result of ExportEntropy to the pools."),
    action<&ClsPrng::GenRandom>("GenRandom(numBytes, encoding)", "Returns random bytes as encoded text."),
    action<&ClsPrng::GenRandomBytes>("GenRandomBytes(numBytes)", "Returns random bytes."),
    action<&ClsPrng::GenRandomBd>("GenRandomBd(numBytes, binData)", "Appends random bytes to a BinData."),
    query<&ClsPrng::RandomInt>("RandomInt(low, high)", "Returns a random integer between the two, both included."),
    action<&ClsPrng::RandomString>("RandomString(length, digits, lowerCase, upperCase)", "Returns random characters of the chosen classes."),
    action<&ClsPrng::RandomPassword>("RandomPassword(length, mustIncludeDigit, upperAndLowerCase, mustHaveOneOf, excludeChars)", "Returns a password of 6 to 512 characters."),
    action<&ClsPrng::FirebasePushId>("FirebasePushId()", "Returns a unique identifier of 20 characters that sorts by time."),
    property<&ClsPrng::get_PrngName, &ClsPrng::put_PrngName>("PrngName", "Always \"fortuna\"."),
});

}  // namespace vantrel
