// Numbers to and from text, independent of the locale. The parsers never fail: they stop at the first byte that
// cannot belong to the number, and give 0 when there is none. Plain decimal output is std::to_string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

template <typename Number>
struct ParsedNumber {
    Number value = 0;
    size_t length = 0;  ///< bytes consumed, leading blanks and sign included
};

/// Decimal after optional spaces, tabs and a sign ('+' only when unsigned). 32-bit values wrap around.
ParsedNumber<uint32_t> vnParseUint(std::string_view text);
ParsedNumber<int32_t> vnParseInt(std::string_view text);
/// The same with at most `width` digits; the unsigned form takes no sign.
ParsedNumber<uint32_t> vnParseUintN(std::string_view text, size_t width);
ParsedNumber<int32_t> vnParseIntN(std::string_view text, size_t width);

inline int32_t intValue(std::string_view text) {
    return vnParseInt(text).value;
}
inline uint32_t uintValue(std::string_view text) {
    return vnParseUint(text).value;
}
/// Decimal after optional whitespace and a sign.
int64_t int64Value(std::string_view text);
/// Like atof in the "C" locale.
double doubleValue(std::string_view text);

/// The whole text as an unsigned number: nothing unless it is digits only and fits.
std::optional<uint64_t> parseUnsigned(std::string_view text, int base = 10);

/// Like strtol with a 32-bit long: whitespace, a sign and (in base 16) "0x" may lead, and the value saturates.
ParsedNumber<int32_t> vnStrToL(std::string_view text, int base);
inline int32_t vnParseHex(std::string_view text) {
    return vnStrToL(text, 16).value;
}
inline int32_t vnParseOctal(std::string_view text) {
    return vnStrToL(text, 8).value;
}
/// A hex field of `width` (at most 8) bytes after blanks. The whole field is consumed, whether digits or not.
ParsedNumber<int32_t> vnParseHexN(std::string_view text, size_t width);
/// The value of the leading hex digits, with no prefix.
uint32_t hexStrToUint32(std::string_view text);

/// The octal number in a field of an archive header, which a blank or a zero byte ends.
uint64_t vnParseOctal64(std::string_view field);
/// Whether the field holds only octal digits, spaces and zero bytes.
bool vnIsOctalField(std::string_view field);

/// The value, or 0 when its magnitude is 2^31 or more.
int32_t vnInt64ToInt32OrZero(int64_t value);
uint32_t vnUint64ToUint32OrMax(uint64_t value);

void appendInt(std::string& out, int64_t value);
/// At least `width` digits in the given base, padded with zeros; letters are lower case.
std::string zeroPadded(uint64_t value, size_t width, int base = 10);
/// A width of 2, 4 or 8 gives exactly the low so many digits; any other gives no leading zeros.
void appendHex(std::string& out, uint32_t value, bool lowerCase, size_t width = 0);
/// With 0 to 4 decimals, cut and not rounded.
void vnAppendDouble(std::string& out, double value, int decimals);

}  // namespace vantrel
