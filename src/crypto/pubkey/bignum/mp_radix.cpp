/*
 * Turns numbers into text and back. For a general radix the digits are gathered in a uint64_t, ten
 * at a time, so that the costly arithmetic on big numbers runs once per group and not once per
 * digit. Hexadecimal output needs no division and takes its digits straight from the bits.
 */
#include "crypto/pubkey/bignum/mp_radix.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";
constexpr size_t kFirstLowerCaseDigit = kDigits.find('a');
constexpr size_t kLetterCount = 26;
// Both directions work on groups of digits that fit one limb in any radix.
constexpr size_t kGroupDigits = 10;

bool isValidRadix(unsigned radix) {
    return radix >= 2 && radix <= kDigits.size();
}

size_t digitValue(char character, unsigned radix) {
    const size_t value = kDigits.find(character);
    const bool isLowerCase = character >= 'a' && character <= 'z';
    // 'a' stands at 36 and becomes 10, the value of 'A'. A character that is no digit gives npos,
    // which is beyond any radix and ends the caller's loop.
    return isLowerCase && radix < kFirstLowerCaseDigit ? value - kLetterCount : value;
}

}  // namespace

mp_int mp_read_radix(std::string_view text, unsigned radix) {
    if (!isValidRadix(radix)) return {};
    const bool negative = text.starts_with('-');
    mp_int value;
    uint64_t group = 0;
    uint64_t groupScale = 1;
    size_t digitsRead = 0;
    for (const char character : text.substr(negative ? 1 : 0)) {
        const size_t digit = digitValue(character, radix);
        if (digit >= radix) break;
        group = group * radix + digit;
        groupScale *= radix;
        // In radix 10, "123456789012" folds in 1234567890 here; the last two digits follow after
        // the loop with a scale of 100.
        if (++digitsRead % kGroupDigits == 0) value = value * std::exchange(groupScale, 1) + std::exchange(group, 0);
    }
    value = value * groupScale + group;
    return negative ? -value : value;
}

std::string mp_toradix(const mp_int& value, unsigned radix) {
    if (!isValidRadix(radix)) return {};
    if (value.isZero()) return "0";
    uint64_t groupScale = 1;
    for (size_t i = 0; i < kGroupDigits; ++i) groupScale *= radix;

    std::string reversed;
    // The sign of `rest` does no harm: remainder looks at the magnitude, and division cuts toward
    // zero, so the loop ends for negative values too.
    for (mp_int rest = value; !rest.isZero(); rest = rest / groupScale) {
        uint64_t group = rest.remainder(groupScale);
        for (size_t i = 0; i < kGroupDigits; ++i, group /= radix) reversed += kDigits[group % radix];
    }
    // Each group writes ten digits, so the top one may leave zeros at the end: 42 stands here as
    // "2400000000". The value is not zero, so a digit remains.
    reversed.erase(reversed.find_last_not_of('0') + 1);
    if (value.isNegative()) reversed += '-';
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

std::string mp_toHexMin(const mp_int& value, size_t minBytes) {
    // Zero still gets one byte, "00", and 0xABC becomes "0ABC".
    std::string hex(2 * std::max({minBytes, value.byteCount(), size_t{1}}), '0');
    for (size_t i = 0; i < hex.size(); ++i) hex[hex.size() - 1 - i] = kDigits[bitsAt(value.limbs(), 4 * i, 4)];
    return hex;
}

}  // namespace vantrel
