/*
 * Converts between bytes and digits in two ways. Base32, base43 and ascii85 work on small fixed
 * groups, each of which fits in one integer, and a short last group yields fewer digits or bytes.
 * Base58 and decimal treat the whole input as one big number and go through changeRadix, which
 * drops leading zeros, so base58 carries them separately. Decimal lists simply write each byte as
 * its own number.
 */
#include "text/encoding/radix_codecs.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/byte_set.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase43Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ(),-./=";
constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr size_t kBase32GroupBytes = 5;
constexpr size_t kBase32GroupDigits = 8;

// The value of each digit; 0 for other characters.
constexpr std::array<uint8_t, 256> valuesOf(std::string_view alphabet) {
    std::array<uint8_t, 256> values{};
    for (size_t i = 0; i < alphabet.size(); ++i) values[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
    return values;
}

// Up to `width` bytes from `at` as a big-endian number, filled with zeros where the input ends.
uint64_t loadGroup(ByteView bytes, size_t at, size_t width) {
    uint64_t group = 0;
    for (size_t i = at; i < at + width; ++i) group = group << 8 | (i < bytes.size() ? bytes[i] : 0);
    return group;
}

// The first `count` of the `width` bytes of a big-endian number.
void appendGroup(uint64_t group, size_t width, size_t count, DataBuffer& out) {
    // Counts from the most significant byte, so a short group drops the zeros that loadGroup
    // filled in at the low end.
    for (size_t i = 1; i <= count; ++i) out.appendChar(static_cast<uint8_t>(group >> 8 * (width - i)));
}

// The digits before the padding decide: 7 hold 4 whole bytes, 5 hold 3, 4 hold 2 and 2 hold 1. The
// positions are where '=' first stands in each case, checked from the longest group down.
size_t bytesInBase32Group(std::string_view group) {
    size_t count = kBase32GroupBytes;
    for (const size_t position : {7, 5, 4, 2}) {
        if (group[position] != '=') break;
        --count;
    }
    return count;
}

unsigned base43Value(char digit) {
    static constexpr auto kValues = valuesOf(kBase43Alphabet);
    // Anything outside '(' to 'Z', including bytes above 127 where char is signed, is read as '(',
    // which is 36. This also keeps the index inside the table. Characters within the range that
    // the alphabet lacks count as 0.
    return kValues[digit < '(' || digit > 'Z' ? '(' : digit];
}

// The largest power of the radix that does not exceed 2^32.
constexpr uint64_t limbOf(uint64_t radix) {
    uint64_t limb = radix;
    while (limb * radix <= uint64_t{1} << 32) limb *= radix;
    return limb;
}

// Rewrites a big-endian number in another radix, without leading zeros. The time is quadratic, so each step takes
// as many digits on both sides as 64-bit arithmetic can hold.
template <uint64_t fromRadix, uint64_t toRadix>
std::vector<uint8_t> changeRadix(ByteView digits) {
    constexpr uint64_t kLimb = limbOf(toRadix);
    std::vector<uint32_t> limbs;  // least significant first
    for (size_t at = 0; at < digits.size();) {
        uint64_t carry = 0;
        uint64_t factor = 1;
        // Gathers up to one limb's worth of input digits, with `factor` as the power of the radix
        // by which the number so far must be multiplied. The last round may take fewer digits and
        // then has a smaller factor.
        for (; at < digits.size() && factor < limbOf(fromRadix); factor *= fromRadix)
            carry = carry * fromRadix + digits[at++];
        for (uint32_t& limb : limbs) {
            // Cannot overflow: limb and carry are at most 2^32 - 1 and factor at most 2^32, which
            // adds up to 2^64 - 1 at most.
            carry += limb * factor;
            limb = static_cast<uint32_t>(carry % kLimb);
            carry /= kLimb;
        }
        for (; carry != 0; carry /= kLimb) limbs.push_back(static_cast<uint32_t>(carry % kLimb));
    }
    std::vector<uint8_t> result;
    for (const uint32_t limb : limbs) {
        // Each limb gives its full count of digits, zeros included, since zeros inside the number
        // count. Only those at the top are removed afterwards. The bytes 1 and 0 make the limb
        // 256, which gives 6, 5, 2 and zeros, and in the end 2, 5, 6.
        for (uint64_t place = 1; place < kLimb; place *= toRadix) {
            result.push_back(static_cast<uint8_t>(limb / place % toRadix));
        }
    }
    while (!result.empty() && result.back() == 0) result.pop_back();
    std::reverse(result.begin(), result.end());
    return result;
}

constexpr size_t kAscii85GroupDigits = 5;
constexpr std::string_view kNotAscii85 = "Invalid ascii85 input: char not in ascii85 alphabet.";

// A short group is the last one.
bool decodeAscii85Group(std::string_view group, DataBuffer& out, LogBase& log) {
    // The caller has already replaced a 'z' that begins a group, so one found here stands inside a
    // group.
    if (containsChar(group, 'z')) return log.fail(kNotAscii85);
    // A single digit cannot hold a whole byte and adds nothing.
    if (group.size() < 2) return true;
    uint64_t value = 0;
    // Missing digits count as 'u', the highest, because the encoder cut digits off and so rounded
    // down. "5l" becomes 1090685999, whose top byte is 65, the 'A' that was encoded; filling with
    // zeros could end one too low.
    for (size_t i = 0; i < kAscii85GroupDigits; ++i) value = value * 85 + ((i < group.size() ? group[i] : 'u') - '!');
    if (value > UINT32_MAX) {
        const std::string where = group.size() < kAscii85GroupDigits ? " in final chunk" : "";
        // True when the first four digits would still fit with a suitable fifth, as in 50529027 *
        // 85 + 1 = 2^32. The message then ends in a second full stop.
        const bool onlyByLastDigit = value / 85 <= UINT32_MAX / 85;
        return log.fail("Invalid ascii85 input" + where + ": integer overflow." + (onlyByLastDigit ? "." : ""));
    }
    appendGroup(value, 4, group.size() - 1, out);
    return true;
}

}  // namespace

void encodeBase32(ByteView bytes, std::string& out) {
    for (size_t at = 0; at < bytes.size(); at += kBase32GroupBytes) {
        const uint64_t group = loadGroup(bytes, at, kBase32GroupBytes);
        const size_t bitsLeft = (bytes.size() - at) * 8;
        // A digit is written if at least one of its bits comes from the input. One byte has 8
        // bits, so the digits at bits 0 and 5 are written and six '=' follow: 'f' becomes
        // "MY======".
        for (size_t bit = 0; bit < 40; bit += 5)
            out += bit < bitsLeft ? kBase32Alphabet[group >> (35 - bit) & 0x1F] : '=';
    }
}

void decodeBase32(std::string_view text, DataBuffer& out) {
    static constexpr auto kValues = valuesOf(kBase32Alphabet);
    std::string digits = upperAscii(text);
    removeWhitespace(digits);
    while (digits.size() % kBase32GroupDigits != 0) digits += '=';
    for (std::string_view rest = digits; !rest.empty(); rest.remove_prefix(kBase32GroupDigits)) {
        uint64_t group = 0;
        // The padding has the value 0 in the table, so it only shifts the real digits into place.
        for (const uint8_t digit : asBytes(rest).first(kBase32GroupDigits)) group = group << 5 | kValues[digit];
        appendGroup(group, kBase32GroupBytes, bytesInBase32Group(rest), out);
    }
}

void encodeBase43(ByteView bytes, std::string& out) {
    for (size_t at = 0; at < bytes.size(); at += 2) {
        const bool isPair = at + 1 < bytes.size();
        // Three digits reach 43^3 = 79507, enough for 65536 pairs, and two reach 1849, enough for
        // a last single byte. The bytes 1 and 0 are 256 = 5 * 43 + 41 and become "05/".
        const unsigned value = isPair ? loadBe16(&bytes[at]) : bytes[at];
        if (isPair) out += kBase43Alphabet[value / (43 * 43)];
        out += kBase43Alphabet[value / 43 % 43];
        out += kBase43Alphabet[value % 43];
    }
}

void decodeBase43(std::string_view text, DataBuffer& out) {
    // A single character left over at the end is ignored; two give one byte and three give two.
    for (size_t at = 0; at + 1 < text.size(); at += 3) {
        const std::string_view group = text.substr(at, 3);
        unsigned value = 0;
        for (const char digit : group) value = value * 43 + base43Value(digit);
        appendGroup(value, group.size() - 1, group.size() - 1, out);
    }
}

void encodeBase58(ByteView bytes, std::string& out) {
    // When all bytes are zero the search finds nothing, and min turns that into the full length.
    // The bytes 0, 0, 1 become "112".
    out.append(std::min(asText(bytes).find_first_not_of('\0'), bytes.size()), kBase58Alphabet[0]);
    for (const uint8_t digit : changeRadix<256, 58>(bytes)) out += kBase58Alphabet[digit];
}

bool decodeBase58(std::string_view text, DataBuffer& out, LogBase& log) {
    std::vector<uint8_t> digits;
    for (const char character : text) {
        const size_t digit = kBase58Alphabet.find(character);
        // All characters are checked before anything is appended, so `out` is unchanged on
        // failure.
        if (digit == npos) return log.fail(isAscii(character) ? "base58 decode error 2" : "base58 decode error 1");
        digits.push_back(static_cast<uint8_t>(digit));
    }
    out.appendCharN(0, std::min(text.find_first_not_of(kBase58Alphabet[0]), text.size()));
    out.append(changeRadix<58, 256>(digits));
    return true;
}

void encodeAscii85(ByteView bytes, std::string& out) {
    for (size_t at = 0; at < bytes.size(); at += 4) {
        const size_t count = std::min<size_t>(bytes.size() - at, 4);
        auto group = static_cast<uint32_t>(loadGroup(bytes, at, 4));
        // A short group of zeros is written out, since 'z' stands for four bytes: two zero bytes
        // become "!!!".
        if (group == 0 && count == 4) {
            out += 'z';
            continue;
        }
        char digits[kAscii85GroupDigits];
        for (size_t i = kAscii85GroupDigits; i-- > 0; group /= 85) digits[i] = static_cast<char>('!' + group % 85);
        out.append(digits, count + 1);
    }
}

bool decodeAscii85(std::string_view text, DataBuffer& out, LogBase& log) {
    static constexpr ByteSet kDigits = ByteSet("z").withRange('!', 'u');
    text = trimmedLeft(text);
    if (text.starts_with("<~")) text.remove_prefix(2);
    std::string digits(text.substr(0, text.find("~>")));
    // Whitespace may fall inside a group, so it has to go before the text is cut into fives.
    removeWhitespace(digits);
    if (kDigits.skipIn(digits) != digits.size()) return log.fail(kNotAscii85);

    for (std::string_view rest = digits; !rest.empty();) {
        // A 'z' is a group of its own, one character long, and is decoded as the five digits for
        // zero.
        const std::string_view group = rest.substr(0, rest[0] == 'z' ? 1 : kAscii85GroupDigits);
        if (!decodeAscii85Group(group == "z" ? "!!!!!" : group, out, log)) return false;
        rest.remove_prefix(group.size());
    }
    return true;
}

void encodeDecimal(ByteView bytes, std::string& out) {
    const std::vector<uint8_t> digits = changeRadix<256, 10>(bytes);
    if (digits.empty()) out += '0';  // no bytes are the number zero too
    for (const uint8_t digit : digits) out += static_cast<char>('0' + digit);
}

void decodeDecimal(std::string_view text, DataBuffer& out) {
    std::vector<uint8_t> digits;
    // A minus sign is skipped, not applied: "-256" gives the bytes 1 and 0. Zero gives no bytes.
    for (const char digit : leadingDigits(trimmedLeft(text, "- \t\r\n")))
        digits.push_back(static_cast<uint8_t>(digit - '0'));
    out.append(changeRadix<10, 256>(digits));
}

void encodeDecimalList(ByteView bytes, std::string& out) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (at != 0) out += ',';
        appendInt(out, bytes[at]);
    }
}

bool appendDecimalList(std::string_view text, DataBuffer& out) {
    while (!(text = trimmedLeft(text, ", \t\r\n")).empty()) {
        const size_t signLength = text[0] == '+' ? 1 : 0;
        const std::string_view digits = leadingDigits(text.substr(signLength));
        // A number that cannot be parsed becomes the largest value and so fails the check below.
        // Bytes appended before it stay in `out`.
        const auto value = digits.empty() ? 0 : parseUnsigned(digits).value_or(UINT64_MAX);
        if (value > UINT8_MAX) return false;
        if (signLength + digits.size() != 0) out.appendChar(static_cast<uint8_t>(value));
        // Moves on by at least one character, or the loop would never end at a character that is
        // no digit.
        text.remove_prefix(std::max<size_t>(signLength + digits.size(), 1));
    }
    return true;
}

}  // namespace vantrel
