#include "mime/boundary.h"

#include "core/vantrel_rand.h"
#include "crypto/uuid.h"

namespace vantrel {

std::string generateMimeBoundary() {
    constexpr size_t kHyphens = 12;
    constexpr size_t kRandomDigits = 12;
    std::string boundary(kHyphens, '-');
    for (size_t i = 0; i < kRandomDigits; ++i) {
        boundary += '0';
        boundary += static_cast<char>(VantrelRand::randomInt('0', '9'));
    }
    return boundary;
}

std::string generateNextPartBoundary() {
    const std::string uuid = generateRandomUuid();
    return "----=_NextPart_" + uuid.substr(0, 3) + '_' + uuid.substr(3, 4) + '_' + uuid.substr(9, 4) +
           uuid.substr(14, 4) + '.' + uuid.substr(24, 8);
}

}  // namespace vantrel
