/*
 * Turns 16 random bytes, six bits of them overwritten, into dashed hex text.
 */
#include "crypto/uuid.h"

#include "core/hex.h"
#include "platform/entropy.h"

namespace vantrel {

std::string generateRandomUuid() {
    uint8_t bytes[16];
    fillRandom(bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // the version, RFC 4122 section 4.4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the variant
    std::string text = toHexLower(bytes);
    // Each place counts the dashes before it, so the order must ascend.
    for (const size_t place : {8, 13, 18, 23}) text.insert(place, 1, '-');
    return text;
}

}  // namespace vantrel
