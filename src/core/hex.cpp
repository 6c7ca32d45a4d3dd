#include "core/hex.h"

#include <array>
#include <cstring>

#include "core/data_buffer.h"

namespace vantrel {
namespace {

using PairTable = std::array<std::array<char, 2>, 256>;

constexpr PairTable makePairs(std::string_view digits) {
    PairTable pairs{};
    for (size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {digits[byte >> 4], digits[byte & 0x0F]};
    return pairs;
}

constexpr PairTable kUpperPairs = makePairs(kHexDigitsUpper);
constexpr PairTable kLowerPairs = makePairs(kHexDigitsLower);

// A byte that is no digit counts by its distance from the digits or from the upper-case letters.
constexpr auto kUncheckedValues = [] {
    std::array<uint8_t, 256> values{};
    for (size_t byte = 0; byte < values.size(); ++byte) {
        const auto c = static_cast<signed char>(byte);
        const int digit = hexDigitValue(static_cast<char>(c));
        const int distance = c <= '9' ? c - '0' : c - 'A' + 10;
        values[byte] = static_cast<uint8_t>(digit >= 0 ? digit : distance);
    }
    return values;
}();

uint8_t uncheckedValue(char c) {
    return kUncheckedValues[static_cast<uint8_t>(c)];
}

void appendPairs(std::string& out, ByteView bytes, const PairTable& pairs) {
    const size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* next = out.data() + start;
    for (const uint8_t byte : bytes) {
        std::memcpy(next, pairs[byte].data(), 2);
        next += 2;
    }
}

}  // namespace

std::string toHex(ByteView bytes) {
    std::string text;
    appendPairs(text, bytes, kUpperPairs);
    return text;
}

std::string toHexLower(ByteView bytes) {
    std::string text;
    appendPairs(text, bytes, kLowerPairs);
    return text;
}

void appendHexData(std::string& out, ByteView bytes, bool spaced) {
    if (!spaced) return appendPairs(out, bytes, kUpperPairs);
    for (const uint8_t byte : bytes) {
        out += ' ';
        appendHexByte(out, byte);
    }
}

void hexEncodeBytes(ByteView bytes, bool colons, std::string& out) {
    if (!colons) return appendPairs(out, bytes, kUpperPairs);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ':';
        appendHexByte(out, bytes[i]);
    }
}

void appendHexGrouped(std::string& out, ByteView bytes) {
    constexpr size_t kBytesPerLine = 16;
    size_t written = 0;
    for (const uint8_t byte : bytes) {
        appendHexByte(out, byte);
        if (++written % 2 == 0) out += written % kBytesPerLine == 0 ? '\n' : ' ';
    }
}

void hexDecodeBytes(std::string_view text, DataBuffer& out) {
    if (text.starts_with("0x")) text.remove_prefix(2);
    if (text.size() < 2) return;
    uint8_t* next = out.extend((text.size() + 1) / 2).data();
    size_t at = 0;
    if (text.size() % 2 != 0) *next++ = uncheckedValue(text[at++]);
    for (; at < text.size(); at += 2) {
        *next++ = static_cast<uint8_t>(uncheckedValue(text[at]) * 16 + uncheckedValue(text[at + 1]));
    }
}

DataBuffer fromHex(std::string_view text) {
    DataBuffer bytes;
    hexDecodeBytes(text, bytes);
    return bytes;
}

}  // namespace vantrel
