/*
 * Compares, searches and classifies text byte by byte without regard to locale; case is folded for
 * ASCII letters. The searches build on one another: containsSubstringNoCase asks indexOfNoCase,
 * which confirms each candidate through beginsWithIgnoreCase.
 */
#include "core/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vantrel {

std::string lowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = toLowerAscii(c);
    return result;
}

std::string upperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = toUpperAscii(c);
    return result;
}

int compareStrNoCase(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Unsigned bytes make 'a' against 0xE9 give 97 - 233 = -136, so bytes above 127 sort after
        // the letters.
        const int difference = static_cast<uint8_t>(toLowerAscii(a[i])) - static_cast<uint8_t>(toLowerAscii(b[i]));
        if (difference != 0) return difference;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool beginsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // substr stops at the end of a short text, and the unequal lengths then fail the comparison.
    return equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

size_t indexOfNoCase(std::string_view text, std::string_view needle, size_t start) {
    // Rules out a longer needle first, as the unsigned subtraction in the loop bound would wrap
    // around.
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    const char lower = toLowerAscii(needle.front());
    const char upper = toUpperAscii(needle.front());
    for (size_t at = start; at <= text.size() - needle.size(); ++at) {
        if ((text[at] == lower || text[at] == upper) && beginsWithIgnoreCase(text.substr(at), needle)) return at;
    }
    return std::string_view::npos;
}

bool containsSubstringNoCase(std::string_view text, std::string_view needle) {
    return indexOfNoCase(text, needle) != std::string_view::npos;
}

size_t asciiPrefixLength(std::string_view text) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    size_t length = 0;
    // Tests eight bytes at a time. With 11 bytes and a non-ASCII one at index 9, the first word
    // passes, and the byte loop goes from 8 to 9.
    for (uint64_t word; length + sizeof word <= text.size(); length += sizeof word) {
        std::memcpy(&word, text.data() + length, sizeof word);
        if (word & kHighBits) break;
    }
    while (length < text.size() && isAscii(text[length])) ++length;
    return length;
}

bool is7bit(std::string_view text) {
    return asciiPrefixLength(text) == text.size();
}

bool isAllWhitespace(std::string_view text) {
    // True for empty text, as is isHex.
    return std::all_of(text.begin(), text.end(), isWhitespace);
}

bool isHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isHexDigit);
}

bool isDecimalNumber(std::string_view text, bool allowDot) {
    for (const char c : text) {
        if (c == '.' && allowDot) {
            // Uses up the one permitted dot: "1.5" passes, "1.2.3" fails at its second.
            allowDot = false;
        } else if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace vantrel
