// Bytes to and from hexadecimal text.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

inline constexpr std::string_view kHexDigitsUpper = "0123456789ABCDEF";
inline constexpr std::string_view kHexDigitsLower = "0123456789abcdef";

/// 0 to 15, or -1 for a byte that is no hex digit.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// Two upper-case digits.
inline void appendHexByte(std::string& out, uint8_t byte) {
    out += kHexDigitsUpper[byte >> 4];
    out += kHexDigitsUpper[byte & 0x0F];
}

std::string toHex(ByteView bytes);  ///< upper case
std::string toHexLower(ByteView bytes);

/// Upper case; `spaced` puts a space before every byte, the first included.
void appendHexData(std::string& out, ByteView bytes, bool spaced = false);
/// Upper case; `colons` puts a ':' between the bytes.
void hexEncodeBytes(ByteView bytes, bool colons, std::string& out);
/// Dump lines of sixteen bytes, in groups of two.
void appendHexGrouped(std::string& out, ByteView bytes);

/// Appends the bytes and never fails: the digits are not checked (see isHex). A leading "0x" is skipped; of an odd
/// number of digits the first is a byte by itself, but a single digit gives nothing.
void hexDecodeBytes(std::string_view text, DataBuffer& out);
DataBuffer fromHex(std::string_view text);

}  // namespace vantrel
