#include "core/json_escape.h"

#include "core/byte_set.h"
#include "core/hex.h"
#include "core/string_number.h"
#include "core/utf.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

// The two-character escapes: each byte of the first text is written as a backslash and its letter in the second.
constexpr std::string_view kEscapedBytes = "\"\\\n\r\t\b\f/";
constexpr std::string_view kEscapeLetters = "\"\\nrtbf/";
constexpr ByteSet kNeedsEscape = ByteSet("\"\\").withRange(0x00, 0x1F);
constexpr size_t kUnitDigits = 4;

// Decodes the digits that follow a "\u", with the second half of a surrogate pair, and removes them from `rest`.
void takeUnicodeEscape(std::string_view& rest, std::string& out) {
    if (rest.size() < kUnitDigits) return;
    char32_t value = hexStrToUint32(rest.substr(0, kUnitDigits));
    rest.remove_prefix(kUnitDigits);
    if (isHighSurrogate(value) && rest.starts_with("\\u")) {
        const char32_t low = hexStrToUint32(rest.substr(2, kUnitDigits));
        if (isLowSurrogate(low)) {
            value = joinSurrogates(value, low);
            rest.remove_prefix(2 + kUnitDigits);
        }
    }
    appendUtf8(out, value);
}

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text) {
    for (size_t at; (at = kNeedsEscape.findIn(text)) < text.size(); text.remove_prefix(at + 1)) {
        out.append(text, 0, at).push_back('\\');
        if (const size_t index = kEscapedBytes.find(text[at]); index != npos) {
            out += kEscapeLetters[index];
        } else {
            out += "u00";
            appendHexByte(out, static_cast<uint8_t>(text[at]));
        }
    }
    out += text;
}

void jsonEscape(std::string& text) {
    std::string escaped;
    appendJsonEscaped(escaped, text);
    text = std::move(escaped);
}

void appendJsonMember(std::string& out, bool comma, std::string_view name, std::string_view value) {
    out.append(comma ? ",\"" : "\"").append(name).append("\":\"");
    appendJsonEscaped(out, value);
    out += '"';
}

void vnJsonUnescapeToSb(std::string_view text, std::string& out) {
    for (size_t at; (at = text.find('\\')) != npos;) {
        out.append(text, 0, at);
        if (at + 1 == text.size()) return;
        const char letter = text[at + 1];
        text.remove_prefix(at + 2);
        if (letter == 'u') {
            takeUnicodeEscape(text, out);
        } else if (const size_t index = kEscapeLetters.find(letter); index != npos) {
            out += kEscapedBytes[index];
        }
    }
    out += text;
}

}  // namespace vantrel
