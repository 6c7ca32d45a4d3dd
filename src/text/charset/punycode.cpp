/*
 * Encodes text as its ASCII characters, a delimiter and a run of variable-length numbers, and
 * decodes that form again. Each number says how many steps to take through the pairs of character
 * and insert position before the next insertion. Encoder and decoder walk the same steps and adapt
 * the bias alike after each number, so a change to threshold or adaptBias alters both, and
 * appendInteger and takeInteger must stay mirror images.
 */
#include "text/charset/punycode.h"

#include <algorithm>
#include <cstdint>

#include "core/ascii.h"
#include "core/utf.h"

namespace vantrel {
namespace {

// The parameters of section 5. Values are kept in 64 bits, so that passing 32 is simple to see.
constexpr uint64_t kBase = 36, kMinThreshold = 1, kMaxThreshold = 26, kSkew = 38, kDamp = 700, kInitialBias = 72;
constexpr char32_t kFirstNonBasic = 0x80;
constexpr char kDelimiter = '-';
constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";

// With bias 72, positions 36 and 72 give 1, and position 108 gives min(36, 26) = 26.
uint64_t threshold(uint64_t position, uint64_t bias) {
    return position <= bias ? kMinThreshold : std::min(position - bias, kMaxThreshold);
}

// The count includes the character being inserted, so it is never zero. A first delta of 745 with
// 6 characters shrinks to 1, and the new bias is 36 * 1 / 39 = 0.
uint64_t adaptBias(uint64_t delta, size_t characterCount, bool first) {
    delta /= first ? kDamp : 2;
    delta += delta / characterCount;
    uint64_t position = 0;
    for (; delta > (kBase - kMinThreshold) * kMaxThreshold / 2; position += kBase) delta /= kBase - kMinThreshold;
    return position + (kBase - kMinThreshold + 1) * delta / (delta + kSkew);
}

// A digit below its threshold ends the number. With bias 72, 745 gives digit 1 + 744 % 35 = 10 (k)
// and leaves 21, which gives 21 (v) and leaves 0, written as a: "kva".
void appendInteger(uint64_t value, uint64_t bias, std::string& out) {
    for (uint64_t position = kBase; value >= threshold(position, bias); position += kBase) {
        const uint64_t limit = threshold(position, bias);
        out += kDigits[limit + (value - limit) % (kBase - limit)];
        value = (value - limit) / (kBase - limit);
    }
    out += kDigits[value];
}

std::optional<uint64_t> takeInteger(std::string_view& text, uint64_t bias) {
    uint64_t value = 0;
    // The limit on the weight bounds the number of digits, so the sum cannot overflow 64 bits.
    // Text that ends within a number, or a character that is no digit, gives nothing.
    for (uint64_t position = kBase, weight = 1; !text.empty() && weight <= UINT32_MAX; position += kBase) {
        const size_t digit = kDigits.find(toLowerAscii(text[0]));
        if (digit == std::string_view::npos) break;
        text.remove_prefix(1);
        value += digit * weight;
        if (digit < threshold(position, bias)) return value;
        weight *= kBase - threshold(position, bias);
    }
    return std::nullopt;
}

char32_t smallestFrom(std::u32string_view text, char32_t least) {
    char32_t smallest = kMaxCodePoint;
    for (const char32_t character : text) {
        if (character >= least) smallest = std::min(smallest, character);
    }
    return smallest;
}

}  // namespace

std::optional<std::string> punycodeEncode(std::string_view utf8) {
    const std::u32string text = utf8ToUtf32(utf8);
    std::string out(utf8);
    // Every byte of a multi-byte UTF-8 character is above 0x7F, so this leaves exactly the ASCII
    // characters.
    std::erase_if(out, [](char c) { return !isAscii(c); });
    const size_t basicCount = out.size();
    if (basicCount > 0) out += kDelimiter;

    uint64_t delta = 0;
    uint64_t bias = kInitialBias;
    char32_t current = kFirstNonBasic;
    for (size_t handled = basicCount; handled < text.size(); ++delta, ++current) {
        const char32_t next = smallestFrom(text, current);
        // Each code point passed over costs one step per insert position. For "bücher" that is
        // (0xFC - 0x80) * 6 = 744, and the b before the ü makes it 745.
        delta += uint64_t{next - current} * (handled + 1);
        current = next;
        for (const char32_t character : text) {
            if (character < current) ++delta;
            if (character != current) continue;
            if (delta > UINT32_MAX) return std::nullopt;
            appendInteger(delta, bias, out);
            bias = adaptBias(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
    }
    return out;
}

std::optional<std::string> punycodeDecode(std::string_view punycode) {
    std::u32string text;
    // The last delimiter counts, since the ASCII part may hold hyphens itself. One at the very
    // start is left in place, and takeInteger then rejects it.
    if (const size_t delimiter = punycode.rfind(kDelimiter); delimiter != std::string_view::npos && delimiter > 0) {
        text = utf8ToUtf32(punycode.substr(0, delimiter));
        punycode.remove_prefix(delimiter + 1);
    }
    uint64_t character = kFirstNonBasic;
    uint64_t bias = kInitialBias;
    for (uint64_t index = 0; !punycode.empty(); ++index) {
        const auto delta = takeInteger(punycode, bias);
        if (!delta || index + *delta > UINT32_MAX) return std::nullopt;
        const size_t places = text.size() + 1;
        // The index is 0 only before the first insertion, because the loop steps past each
        // inserted character; it therefore serves as the `first` flag.
        bias = adaptBias(*delta, places, index == 0);
        // For "bcher-kva", 745 / 6 = 124 leads from 0x80 to 0xFC, and 745 % 6 = 1 puts the ü after
        // the b.
        character += (index + *delta) / places;
        index = (index + *delta) % places;
        if (character > UINT32_MAX) return std::nullopt;
        text.insert(index, 1, static_cast<char32_t>(character));
    }
    return utf32ToUtf8(text);
}

}  // namespace vantrel
