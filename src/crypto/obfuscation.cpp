#include "crypto/obfuscation.h"

#include <numeric>
#include <vector>

#include "core/base64.h"
#include "core/data_buffer.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

// The place that each byte is swapped with. It depends only on the length and the sum of the bytes, which a shuffle
// leaves as they are.
std::vector<size_t> swapPartners(ByteView text) {
    uint8_t seed[8];
    storeLe64(seed, text.size() * std::accumulate(text.begin(), text.end(), uint64_t{0}));
    const DigestValue digest = _vnHash::hashBytes(seed, HashId::Md5);

    std::vector<size_t> partners(text.size());
    std::iota(partners.begin(), partners.end(), 0);
    for (size_t i = 0, other = 0; i < partners.size(); ++i) {
        other = (other + digest[i % digest.size()] + partners[i]) % partners.size();
        std::swap(partners[i], partners[other]);
    }
    return partners;
}

}  // namespace

void scramble(std::string& text) {
    const std::vector<size_t> partners = swapPartners(asBytes(text));
    for (size_t i = 0; i < text.size(); ++i) std::swap(text[i], text[partners[i]]);
}

void unscramble(std::string& text) {
    const std::vector<size_t> partners = swapPartners(asBytes(text));
    for (size_t i = text.size(); i-- > 0;) std::swap(text[i], text[partners[i]]);
}

std::string encodeObfuscated(std::string_view text) {
    std::string obfuscated = toBase64(asBytes(text));
    scramble(obfuscated);
    return obfuscated;
}

std::string decodeObfuscated(std::string_view obfuscated) {
    std::string encoded(obfuscated);
    unscramble(encoded);
    return std::string(decodeBase64(encoded).text());
}

}  // namespace vantrel
