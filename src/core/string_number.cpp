/*
 * Converts numbers to and from text with from_chars, to_chars and small digit loops, none of which
 * consult the locale. The decimal integer parsers share parseDecimal, which works in 64 unsigned
 * bits and narrows at the end, and differ in the signs and digit counts they allow. The
 * strtol-like parser saturates instead, and the hex field parser builds on it. Parsers that report
 * a length let a caller continue behind the number.
 */
#include "core/string_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/ascii.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t kAnyWidth = std::string_view::npos;
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kCSpaces = " \t\r\n\v\f";

// Removes the first byte when it is one of `signs`, and tells whether that was a minus.
bool takeSign(std::string_view& text, std::string_view signs) {
    // A sign outside `signs` is left in the text, where it then ends the number before its first
    // digit.
    if (text.empty() || !containsChar(signs, text.front())) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// Overflow wraps modulo 2^64 and then to the width of Number, so "4294967297" gives 1 as uint32_t.
// `maxDigits` limits the digits alone, not the blanks or the sign. For "  -42x" the length is 6 -
// 3 + 2 = 5, and it counts blanks and sign even when no digit follows; a limit of 0 consumes
// nothing.
template <typename Number>
ParsedNumber<Number> parseDecimal(std::string_view text, std::string_view signs, size_t maxDigits) {
    if (maxDigits == 0) return {};
    std::string_view rest = trimmedLeft(text, kBlanks);
    const bool negative = takeSign(rest, signs);
    const std::string_view digits = leadingDigits(rest.substr(0, maxDigits));
    uint64_t value = 0;
    for (const char digit : digits) value = value * 10 + static_cast<unsigned>(digit - '0');
    return {static_cast<Number>(negative ? 0 - value : value), text.size() - rest.size() + digits.size()};
}

}  // namespace

ParsedNumber<uint32_t> vnParseUint(std::string_view text) {
    return parseDecimal<uint32_t>(text, "+", kAnyWidth);
}

ParsedNumber<int32_t> vnParseInt(std::string_view text) {
    return parseDecimal<int32_t>(text, "+-", kAnyWidth);
}

ParsedNumber<uint32_t> vnParseUintN(std::string_view text, size_t width) {
    return parseDecimal<uint32_t>(text, "", width);
}

ParsedNumber<int32_t> vnParseIntN(std::string_view text, size_t width) {
    return parseDecimal<int32_t>(text, "+-", width);
}

int64_t int64Value(std::string_view text) {
    // The outer trim uses the default whitespace set, because parseDecimal itself skips just
    // spaces and tabs.
    return parseDecimal<int64_t>(trimmedLeft(text), "+-", kAnyWidth).value;
}

double doubleValue(std::string_view text) {
    text = trimmedLeft(text, kCSpaces);
    const bool negative = takeSign(text, "+-");
    // from_chars accepts a minus of its own, so without this test "--5" and "+-5" would be read as
    // numbers.
    if (text.starts_with('-')) return 0;
    long double value = 0;  // The wider type lets a number beyond the range of double become infinity or zero.
    double exact = 0;
    // from_chars leaves `exact` unchanged on a range error and does not tell overflow from
    // underflow. The second parse settles that: where long double has the wider range, 1e400 gives
    // infinity and 1e-400 gives 0.
    if (std::from_chars(text.begin(), text.end(), exact).ec == std::errc::result_out_of_range) {
        std::from_chars(text.begin(), text.end(), value);
        exact = value > 1 ? HUGE_VAL : 0;
    }
    return negative ? -exact : exact;
}

std::optional<uint64_t> parseUnsigned(std::string_view text, int base) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value, base);
    // Stopping before the end counts as failure, so "12a" gives nothing in base 10. An empty text
    // fails with invalid_argument.
    if (error != std::errc() || end != text.end()) return std::nullopt;
    return value;
}

ParsedNumber<int32_t> vnStrToL(std::string_view text, int base) {
    std::string_view rest = trimmedLeft(text, kCSpaces);
    const bool negative = takeSign(rest, "+-");
    // The prefix is skipped just when a hex digit follows. "0x1F" gives 31 with length 4, while
    // "0xg" is read as the number 0 with length 1.
    if (base == 16 && rest.size() > 2 && beginsWithIgnoreCase(rest, "0x") && isHexDigit(rest[2])) rest.remove_prefix(2);

    uint32_t magnitude = std::numeric_limits<uint32_t>::max();  // stays so when the digits overflow
    const auto [end, error] = std::from_chars(rest.begin(), rest.end(), magnitude, base);
    if (error == std::errc::invalid_argument) return {};
    // Negating in 64 bits holds any 32-bit magnitude. An overflowed one, left at 4294967295,
    // clamps to INT32_MAX or, with a minus, to INT32_MIN.
    const int64_t value = negative ? -int64_t{magnitude} : int64_t{magnitude};
    return {static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)),
            static_cast<size_t>(end - text.begin())};
}

ParsedNumber<int32_t> vnParseHexN(std::string_view text, size_t width) {
    const std::string_view rest = trimmedLeft(text, kBlanks);
    // The field counts bytes, not digits: "1G" with width 2 gives the value 1 and the length 2.
    // Since vnParseHex saturates, eight digits above 7FFFFFFF give INT32_MAX.
    const std::string_view field = rest.substr(0, std::min<size_t>(width, 8));
    return {vnParseHex(field), text.size() - rest.size() + field.size()};
}

uint32_t hexStrToUint32(std::string_view text) {
    uint32_t value = 0;
    for (const char c : text) {
        if (!isHexDigit(c)) break;
        // Digits beyond the eighth push the first ones out, so "123456789" gives 0x23456789.
        value = value << 4 | static_cast<uint32_t>(hexDigitValue(c));
    }
    return value;
}

// Expects octal digits up to the blank or zero byte; vnIsOctalField tells whether a field
// qualifies. "644" gives (6 * 8 + 4) * 8 + 4 = 420.
uint64_t vnParseOctal64(std::string_view field) {
    uint64_t value = 0;
    for (const char c : trimmedLeft(field, kBlanks)) {
        if (c == '\0' || isSpaceOrTab(c)) break;
        value = value * 8 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// An empty field passes, as all_of is true for no bytes.
bool vnIsOctalField(std::string_view field) {
    return std::all_of(field.begin(), field.end(),
                       [](char c) { return c == ' ' || c == '\0' || (c >= '0' && c <= '7'); });
}

int32_t vnInt64ToInt32OrZero(int64_t value) {
    // The lower bound is -INT32_MAX, so -2147483648 gives 0 although it would fit.
    return value >= -INT32_MAX && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

uint32_t vnUint64ToUint32OrMax(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

void appendInt(std::string& out, int64_t value) {
    // digits10 is 18, while the longest value has 19 digits and a minus. to_chars writes no
    // terminator, so 20 bytes are enough.
    char digits[std::numeric_limits<int64_t>::digits10 + 2];
    out.append(digits, std::to_chars(digits, std::end(digits), value).ptr);
}

std::string zeroPadded(uint64_t value, size_t width, int base) {
    // Base 2 needs the most digits, one for each of the 64 bits.
    char digits[std::numeric_limits<uint64_t>::digits];
    const std::string_view text(digits, std::to_chars(digits, std::end(digits), value, base).ptr);
    return std::string(width - std::min(width, text.size()), '0').append(text);
}

void appendHex(std::string& out, uint32_t value, bool lowerCase, size_t width) {
    const bool fixed = width == 2 || width == 4 || width == 8;
    std::string digits = zeroPadded(value, fixed ? width : 0, 16);
    // Padding has ensured at least `width` digits, so the subtraction cannot wrap. 0x1ABCD with
    // width 4 loses its first digit and gives ABCD.
    if (fixed) digits.erase(0, digits.size() - width);
    out += lowerCase ? digits : upperAscii(digits);
}

void vnAppendDouble(std::string& out, double value, int decimals) {
    decimals = std::clamp(decimals, 0, 4);
    double whole = 0;
    // Infinity and NaN are written with a whole part and fraction of 0; negative infinity keeps
    // its minus.
    const double fraction = std::isfinite(value) ? std::modf(std::fabs(value), &whole) : 0;
    char digits[std::numeric_limits<double>::max_exponent10 + 1];
    if (value < 0) out += '-';
    out.append(digits, std::to_chars(digits, std::end(digits), whole, std::chars_format::fixed, 0).ptr);
    if (decimals == 0) return;
    out += '.';
    // The cast cuts the fraction and the padding restores its leading zeros: 3.0625 with 2
    // decimals gives 6.25, then 6, then "06", so "3.06".
    out += zeroPadded(static_cast<uint64_t>(fraction * std::pow(10, decimals)), static_cast<size_t>(decimals));
}

}  // namespace vantrel
