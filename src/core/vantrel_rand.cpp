#include "core/vantrel_rand.h"

#include <atomic>

#include "platform/entropy.h"

namespace vantrel::VantrelRand {

uint32_t randomUnsigned() {
    uint8_t bytes[sizeof(uint32_t)];
    fillRandom(bytes);
    return loadLe32(bytes);
}

uint32_t randomInt(uint32_t low, uint32_t high) {
    if (low >= high) return low;
    const uint32_t span = high - low;
    const uint32_t mask = UINT32_MAX >> std::countl_zero(span);
    for (;;) {
        if (const uint32_t offset = randomUnsigned() & mask; offset <= span) return low + offset;
    }
}

DataBuffer randomBytes(size_t count) {
    DataBuffer bytes;
    bytes.setSecure();
    fillRandom(bytes.extend(count));
    return bytes;
}

DataBuffer randomNonZeroBytes(size_t count) {
    DataBuffer bytes = randomBytes(count);
    for (uint8_t& byte : bytes) {
        while (byte == 0) fillRandom({&byte, 1});
    }
    return bytes;
}

uint32_t nextSerial() {
    static std::atomic<uint32_t> last = 0;
    const uint32_t serial = ++last;
    return serial != 0 ? serial : ++last;
}

}  // namespace vantrel::VantrelRand
