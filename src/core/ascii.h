// ASCII character classes and ASCII-only case handling. Nothing here depends on the locale, and bytes of 0x80 and
// above are never changed, so all of it is safe on UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kWhitespace = " \t\r\n";

constexpr bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool isAlpha(char c) {
    return isUpper(c) || isLower(c);
}
constexpr bool isAlnum(char c) {
    return isAlpha(c) || isDigit(c);
}
constexpr bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool isWhitespace(char c) {
    return isSpaceOrTab(c) || c == '\r' || c == '\n';
}

constexpr char toLowerAscii(char c) {
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char toUpperAscii(char c) {
    return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

/// Negative, zero or positive, by the lower-cased bytes.
int compareStrNoCase(std::string_view a, std::string_view b);

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compareStrNoCase(a, b) == 0;
}
bool beginsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoreCase(std::string_view text, std::string_view suffix);

/// The offset of the first occurrence at or after `start`, or npos. An empty needle is never found.
size_t indexOfNoCase(std::string_view text, std::string_view needle, size_t start = 0);
bool containsSubstringNoCase(std::string_view text, std::string_view needle);

/// The number of leading bytes below 0x80.
size_t asciiPrefixLength(std::string_view text);

// These all hold for an empty text.
bool is7bit(std::string_view text);
bool isAllWhitespace(std::string_view text);
bool isHex(std::string_view text);
/// Digits only, with at most one '.' among them when `allowDot`.
bool isDecimalNumber(std::string_view text, bool allowDot = false);

}  // namespace vantrel
