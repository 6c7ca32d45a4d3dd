/*
 * Computes the block checksum eight bytes at a time from tables built at compile time, and the
 * remaining bytes singly.
 */
#include "compress/bzip2/bzip2_format.h"

namespace vantrel::bzip2 {
namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Row n holds the effect of a byte that is followed by n more.
constexpr auto kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 24;
        for (auto& table : tables) {
            for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31 ? kPolynomial : 0);
            table[byte] = crc;
        }
    }
    return tables;
}();

}  // namespace

uint32_t updateBlockCrc(uint32_t crc, ByteView data) {
    // Inverting on entry and exit lets a result be passed back in to continue with more data, and
    // makes 0 the starting value.
    crc = ~crc;
    for (; data.size() >= 8; data = data.subspan(8)) {
        // The running checksum overlaps the first four bytes. The first byte ends up on top, is
        // followed by seven more and so uses row 7.
        const uint64_t word = loadBe64(data.data()) ^ uint64_t { crc } << 32;
        crc = 0;
        for (size_t row = 0; row < 8; ++row) crc ^= kCrcTables[row][word >> (8 * row) & 0xFF];
    }
    for (const uint8_t byte : data) crc = crc << 8 ^ kCrcTables[0][crc >> 24 ^ byte];
    return ~crc;
}

}  // namespace vantrel::bzip2
