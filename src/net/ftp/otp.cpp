#include "net/ftp/otp.h"

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/secret_buffer.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

/// RFC 2289, section 6 and its appendix: the digest folded to 64 bits. SHA-1 folds its five state words, which the
/// reference code then writes least significant byte first.
void foldDigest(ByteView digest, HashId id, uint8_t folded[8]) {
    if (id != HashId::Sha1) {
        for (size_t index = 0; index < 8; ++index) folded[index] = digest[index] ^ digest[index + 8];
        return;
    }
    const auto word = [&](size_t index) { return loadBe32(digest.data() + 4 * index); };
    storeLe32(folded, word(0) ^ word(2) ^ word(4));
    storeLe32(folded + 4, word(1) ^ word(3));
}

}  // namespace

std::string computeOtpResponse(std::string_view password, std::string_view seed, int sequence,
                               std::string_view hashName) {
    const HashId id = equalsIgnoreCase(hashName, "md5")   ? HashId::Md5
                      : equalsIgnoreCase(hashName, "md4") ? HashId::Md4
                                                          : HashId::Sha1;
    DataBuffer current = secretBuffer(asBytes(lowerAscii(seed)));
    current.append(password);
    for (int round = 0; round <= sequence; ++round) {
        const DigestValue digest = _vnHash::hashBytes(current, id);
        uint8_t folded[8];
        foldDigest(digest.view(), id, folded);
        current.secureClear();
        current.append(ByteView(folded, 8));
    }
    std::string response;
    for (size_t index = 0; index < current.size(); ++index) {
        appendHex(response, current[index], false, 2);
        if (index % 2 == 1) response += ' ';
    }
    return response;
}

bool findOtpChallenge(std::string_view reply, OtpChallenge& challenge) {
    if (!containsSubstringNoCase(reply, "required for skey")) return false;
    size_t start = indexOfNoCase(reply, "otp-md");
    if (start == std::string_view::npos) start = indexOfNoCase(reply, "otp-sha1");
    if (start == std::string_view::npos) return false;
    const std::vector<std::string_view> tokens = tokenize(reply.substr(start), " \t\r\n");
    if (tokens.size() < 3 || !isDecimalNumber(tokens[1]) || tokens[1].size() > 6) return false;
    challenge.algorithm = lowerAscii(tokens[0]);
    challenge.sequence = intValue(tokens[1]);
    challenge.seed = std::string(tokens[2]);
    return true;
}

}  // namespace vantrel
