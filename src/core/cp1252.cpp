#include "core/cp1252.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/byte_set.h"
#include "core/string_search.h"
#include "core/utf.h"

namespace vantrel {
namespace {

// The code page differs from Latin-1 only in these 32 bytes.
constexpr uint8_t kFirstSpecialByte = 0x80;
constexpr std::u16string_view kSpecialChars =
    u"\x20AC\x0081\x201A\x0192\x201E\x2026\x2020\x2021\x02C6\x2030\x0160\x2039\x0152\x008D\x017D\x008F"
    u"\x0090\x2018\x2019\x201C\x201D\x2022\x2013\x2014\x02DC\x2122\x0161\x203A\x0153\x009D\x017E\x0178";

constexpr int kCaseDistance = 0x20;

char latin1Lower(char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 0xC0 && byte <= 0xDF ? static_cast<char>(byte + kCaseDistance) : toLowerAscii(c);
}

char latin1Upper(char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 0xE0 ? static_cast<char>(byte - kCaseDistance) : toUpperAscii(c);
}

bool sameLetter(char a, char b) {
    constexpr char kYDiaeresis = '\xFF';  // has no capital in Latin-1
    return a == b || (a != kYDiaeresis && b != kYDiaeresis && latin1Upper(a) == latin1Upper(b));
}

// Moves the ASCII run at `position` to `out`, and tells whether anything follows it.
bool copyAsciiRun(std::string_view text, size_t& position, std::string& out) {
    const size_t length = asciiPrefixLength(text.substr(position));
    out.append(text, position, length);
    position += length;
    return position < text.size();
}

}  // namespace

char16_t cp1252ToUnicode(uint8_t byte) {
    const auto index = static_cast<uint8_t>(byte - kFirstSpecialByte);
    return index < kSpecialChars.size() ? kSpecialChars[index] : char16_t{byte};
}

std::optional<uint8_t> unicodeToCp1252(char32_t codePoint) {
    if (codePoint <= 0xFF && cp1252ToUnicode(static_cast<uint8_t>(codePoint)) == codePoint) {
        return static_cast<uint8_t>(codePoint);
    }
    const auto found = std::find(kSpecialChars.begin(), kSpecialChars.end(), codePoint);
    if (found == kSpecialChars.end()) return std::nullopt;
    return static_cast<uint8_t>(kFirstSpecialByte + (found - kSpecialChars.begin()));
}

std::string ansiToUtf8(std::string_view ansi) {
    std::string utf8;
    utf8.reserve(ansi.size() + ansi.size() / 16);
    for (size_t at = 0; copyAsciiRun(ansi, at, utf8); ++at)
        appendUtf8(utf8, cp1252ToUnicode(static_cast<uint8_t>(ansi[at])));
    return utf8;
}

std::string utf8ToAnsi(std::string_view utf8) {
    std::string ansi;
    ansi.reserve(utf8.size());
    for (size_t at = 0; copyAsciiRun(utf8, at, ansi);) {
        if (const auto byte = unicodeToCp1252(nextCodePoint(utf8, at))) ansi += static_cast<char>(*byte);
    }
    return ansi;
}

void toLowerCase(std::string& latin1) {
    std::transform(latin1.begin(), latin1.end(), latin1.begin(), latin1Lower);
}

void toUpperCase(std::string& latin1) {
    std::transform(latin1.begin(), latin1.end(), latin1.begin(), latin1Upper);
}

void capitalizeWords(std::string& latin1) {
    bool atWordStart = true;
    for (char& c : latin1) {
        if (atWordStart) c = latin1Upper(c);
        atWordStart = containsChar(" \t\n-", c);
    }
}

bool vnStrEqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLetter);
}

size_t vnStrStrNoCase(std::string_view latin1, std::string_view needle) {
    const auto found = std::search(latin1.begin(), latin1.end(), needle.begin(), needle.end(), sameLetter);
    return needle.empty() || found == latin1.end() ? std::string_view::npos
                                                   : static_cast<size_t>(found - latin1.begin());
}

HighByteCounts countImprobableAnsi(std::string_view text) {
    static constexpr ByteSet kImprobable =
        ByteSet("\x81\x83").withRange(0x85, 0x8C).withRange(0xA4, 0xA8).withRange(0xAA, 0xAD).withRange(0xAF, 0xBF);
    HighByteCounts counts;
    for (const char c : text) {
        counts.total += !isAscii(c);
        counts.improbable += kImprobable.contains(c);
    }
    return counts;
}

}  // namespace vantrel
