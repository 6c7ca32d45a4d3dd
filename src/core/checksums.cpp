#include "core/checksums.h"

#include <algorithm>
#include <array>

#include "core/checksum_kernels.h"

namespace vantrel {
namespace checksums {
namespace {

// Table n gives the CRC of a byte followed by n zero bytes, so that eight bytes can be taken at a time.
constexpr auto kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t value = byte;
        for (auto& table : tables) {
            for (int bit = 0; bit < 8; ++bit) value = crcTimesX(value);
            table[byte] = value;
        }
    }
    return tables;
}();

}  // namespace

uint32_t crc32Portable(uint32_t crc, ByteView data) {
    crc = ~crc;
    for (; data.size() >= 8; data = data.subspan(8)) {
        const uint64_t word = loadLe64(data.data()) ^ crc;
        crc = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) crc ^= kCrcTables[7 - i][(word >> (8 * i)) & 0xFF];
    }
    for (const uint8_t byte : data) crc = kCrcTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32Portable(uint32_t adler, ByteView data) {
    uint32_t sum = adler & 0xFFFF;
    uint32_t sumOfSums = adler >> 16;
    while (!data.empty()) {
        const ByteView run = data.first(std::min(data.size(), kAdlerRun));
        for (const uint8_t byte : run) {
            sum += byte;
            sumOfSums += sum;
        }
        sum %= kAdlerModulus;
        sumOfSums %= kAdlerModulus;
        data = data.subspan(run.size());
    }
    return sumOfSums << 16 | sum;
}

}  // namespace checksums

uint32_t crc32Update(uint32_t crc, ByteView data) {
    static const checksums::Kernel kernel = checksums::crc32Kernels().back();
    return kernel(crc, data);
}

uint32_t adler32Update(uint32_t adler, ByteView data) {
    static const checksums::Kernel kernel = checksums::adler32Kernels().back();
    return kernel(adler, data);
}

}  // namespace vantrel
