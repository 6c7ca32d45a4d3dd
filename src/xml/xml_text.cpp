/*
 * Splits and matches names, decodes references and escapes attribute values, all without shared
 * state. Decoding tries the predefined entity names first and numeric references second, and keeps
 * as plain text whatever is neither.
 */
#include "xml/xml_text.h"

#include <charconv>

#include "core/ascii.h"
#include "core/utf.h"

namespace vantrel {
namespace {

struct PredefinedEntity {
    std::string_view name;
    char character;
};

constexpr PredefinedEntity kPredefinedEntities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};

/// The Char production of XML 1.0, section 2.2.
bool isXmlCharacter(uint32_t code) {
    return code == '\t' || code == '\n' || code == '\r' || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

/// The character that "#233" or "#xE9" stands for; nothing when that is no XML character.
std::optional<char32_t> characterOfReference(std::string_view name) {
    if (!name.starts_with('#')) return std::nullopt;
    const bool isHex = name.starts_with("#x") || name.starts_with("#X");
    name.remove_prefix(isHex ? 2 : 1);

    uint32_t code = 0;
    const char* end = name.data() + name.size();
    // The whole name has to be digits: "#xE9" gives 14 * 16 + 9 = 233, while "#12z" stops early,
    // "#" has no digits and an overflowing number reports an error, so all three give nothing.
    const auto [stop, error] = std::from_chars(name.data(), end, code, isHex ? 16 : 10);
    if (error != std::errc{} || stop != end || !isXmlCharacter(code)) return std::nullopt;
    return code;
}

std::optional<char32_t> characterOfName(std::string_view name) {
    if (const std::optional<char> character = characterOfPredefinedEntity(name)) return *character;
    return characterOfReference(name);
}

// Expects a byte of kSpecial in appendEscapedValue other than NUL, which leaves the carriage
// return for the default. A byte added to that set needs a case here too.
std::string_view escapeOf(char byte) {
    switch (byte) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '>': return "&gt;";
        case '<': return "&lt;";
        case '\'': return "&apos;";
        case '\t': return "&#x9;";
        case '\n': return "&#xA;";
        default: return "&#xD;";
    }
}

}  // namespace

std::string_view xmlPrefixOf(std::string_view name) {
    return name.substr(0, name.find(':'));
}

std::string_view xmlLocalNameOf(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == name.npos ? name : name.substr(colon + 1);
}

bool xmlNameMatches(std::string_view name, std::string_view pattern, bool caseSensitive) {
    const auto same = [caseSensitive](std::string_view a, std::string_view b) {
        return caseSensitive ? a == b : equalsIgnoreCase(a, b);
    };
    // Without "*:" the prefix counts, so "x" does not match "p:x", but "*:x" does.
    if (!pattern.starts_with("*:")) return same(name, pattern);
    pattern.remove_prefix(2);
    return same(name, pattern) || same(xmlLocalNameOf(name), pattern);
}

void prefixNameStartingWithDigit(std::string& name) {
    static constexpr ByteSet kBadStart{"0123456789-."};
    if (!name.empty() && kBadStart.contains(name.front())) name.insert(name.begin(), 'A');
}

std::optional<char> characterOfPredefinedEntity(std::string_view name) {
    for (const PredefinedEntity& entity : kPredefinedEntities) {
        if (entity.name == name) return entity.character;
    }
    return std::nullopt;
}

// Decoded characters go straight to the output and are not scanned again, so "&amp;lt;" becomes
// "&lt;" and not "<".
void appendWithReferencesDecoded(std::string& out, std::string_view text) {
    static constexpr ByteSet kNameEnd{";&"};
    for (size_t ampersand = text.find('&'); ampersand != text.npos; ampersand = text.find('&')) {
        out += text.substr(0, ampersand);
        text.remove_prefix(ampersand + 1);
        const size_t length = kNameEnd.findIn(text);
        const bool terminated = length < text.size() && text[length] == ';';
        if (const auto character = terminated ? characterOfName(text.substr(0, length)) : std::nullopt) {
            appendUtf8(out, *character);
            text.remove_prefix(length + 1);
        } else {
            // Only the ampersand is passed, and the search resumes right behind it. In "&x&lt;"
            // the name ends at the second "&", so "&x" stays and "&lt;" is still decoded.
            out += '&';
        }
    }
    out += text;
}

void appendEscapedValue(std::string& out, std::string_view value) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL in the set, as a plain literal would end before it. Tab and line
    // breaks are included because a parser turns them into blanks in an attribute value unless
    // they are written as references.
    static constexpr ByteSet kSpecial{"\"&><'\t\n\r\0"sv};
    while (true) {
        const size_t plain = kSpecial.findIn(value);
        out.append(value.data(), plain);
        // A NUL ends the value, so nothing after it is written. The size has to be compared first,
        // because `plain` equals the size when no special byte is left.
        if (plain == value.size() || value[plain] == '\0') return;
        out += escapeOf(value[plain]);
        value.remove_prefix(plain + 1);
    }
}

}  // namespace vantrel
