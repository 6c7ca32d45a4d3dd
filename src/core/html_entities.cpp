#include "core/html_entities.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/hex.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "core/xml_escape.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

struct NamedEntity {
    std::string_view name;
    uint8_t byte;  // in Windows-1252
};

#include "core/html_entities.inc"

struct NamedCharacter {
    std::string_view name;
    char32_t character;
};

#include "core/html_latin1_entities.inc"

constexpr auto kNamesByByte = [] {
    std::array<std::string_view, 256> names;
    names.fill("");
    for (const NamedEntity& entity : kAnsiEntities) names[entity.byte] = entity.name;
    return names;
}();

// Replaced one after the other, so those after "&amp;" are also decoded when they were escaped twice.
constexpr std::pair<std::string_view, std::string_view> kBasicEntities[] = {
    {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}};

// Numeric references above 255 that count as names, and the references that give a plain space.
constexpr NamedEntity kOtherEntities[] = {
    {"#8482", 0x99}, {"#338", 0x8C},  {"#339", 0x9C},  {"#352", 0x8A},  {"#353", 0x9A},  {"#376", 0x9F},
    {"#710", 0x88},  {"#732", 0x98},  {"#8211", 0x96}, {"#8212", 0x97}, {"#8216", 0x91}, {"#8217", 0x92},
    {"#8218", 0x82}, {"#8220", 0x93}, {"#8221", 0x94}, {"#8222", 0x84}, {"#8224", 0x86}, {"#8225", 0x87},
    {"#8230", 0x85}, {"#8240", 0x89}, {"#8249", 0x8B}, {"#8250", 0x9B}, {"#8364", 0x80}, {"#x20AC", 0x80},
    {"ensp", ' '},   {"#8194", ' '},  {"emsp", ' '},   {"#8195", ' '},  {"thinsp", ' '}, {"#8201", ' '},
    {"zwnj", ' '},   {"#8204", ' '},  {"zwj", ' '},    {"#8205", ' '},  {"lrm", ' '},    {"#8206", ' '},
    {"rlm", ' '},    {"#8207", ' '}};
constexpr size_t kLongestName = 6;

// A reference that was recognised at the start of a text.
struct Reference {
    char32_t character;
    size_t length;
};
enum class Target { Utf8, Ansi };

template <class ReferenceReader>
size_t decodeReferences(std::string& text, Target target, ReferenceReader read) {
    const std::string_view source = text;
    std::string result;
    size_t copied = 0;
    size_t count = 0;
    for (size_t at = source.find('&'); at != npos; at = source.find('&', std::max(at + 1, copied))) {
        const auto reference = read(source.substr(at));
        if (!reference) continue;
        result.append(source, copied, at - copied);
        if (target == Target::Ansi) {
            result += static_cast<char>(unicodeToCp1252(reference->character).value_or('?'));
        } else if (reference->character != 0) {  // a zero byte would end the text
            appendUtf8(result, reference->character);
        }
        copied = at + reference->length;
        ++count;
    }
    if (count != 0) text = std::move(result.append(source, copied));
    return count;
}

std::optional<Reference> readNamed(std::string_view text) {
    const size_t semicolon = text.substr(0, kLongestName + 2).find(';');
    if (semicolon == npos) return std::nullopt;
    const std::string_view name = text.substr(1, semicolon - 1);
    const NamedEntity* entity = std::ranges::lower_bound(kAnsiEntities, name, {}, &NamedEntity::name);
    if (entity == std::end(kAnsiEntities) || entity->name != name) {
        entity = std::ranges::find(kOtherEntities, name, &NamedEntity::name);
        if (entity == std::end(kOtherEntities)) return std::nullopt;
    }
    return Reference{cp1252ToUnicode(entity->byte), semicolon + 1};
}

// A value of 1 to 255. As in browsers, the semicolon may be missing.
std::optional<Reference> readByteValue(std::string_view text, std::string_view prefix, int base) {
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = text.substr(prefix.size());
    const std::string_view digits(rest.begin(), std::ranges::find_if_not(rest, base == 16 ? isHexDigit : isDigit));
    const uint64_t value = parseUnsigned(digits, base).value_or(0);
    if (value == 0 || value > 0xFF) return std::nullopt;
    const size_t length = prefix.size() + digits.size() + rest.substr(digits.size()).starts_with(';');
    return Reference{cp1252ToUnicode(static_cast<uint8_t>(value)), length};
}

std::optional<Reference> readDecimalByte(std::string_view text) {
    return readByteValue(text, "&#", 10);
}

std::optional<Reference> readHexByte(std::string_view text) {
    return readByteValue(text, "&#x", 16);
}

// "&#", an optional x, up to seven digits and ';'.
std::optional<Reference> readNumeric(std::string_view text) {
    constexpr size_t kMaxDigits = 7;
    if (!text.starts_with("&#")) return std::nullopt;
    const bool hex = beginsWithIgnoreCase(text, "&#x");
    const size_t start = hex ? 3 : 2;
    const size_t digits = text.substr(start, kMaxDigits + 1).find(';');
    if (digits == npos) return std::nullopt;
    const auto value = parseUnsigned(text.substr(start, digits), hex ? 16 : 10);
    if (!value || *value > kMaxCodePoint) return std::nullopt;
    return Reference{static_cast<char32_t>(*value), start + digits + 1};
}

std::optional<Reference> readNumericPair(std::string_view text) {
    const auto first = readNumeric(text);
    if (!first || !isHighSurrogate(first->character)) return first;
    const auto second = readNumeric(text.substr(first->length));
    if (!second || !isLowSurrogate(second->character)) return first;
    return Reference{joinSurrogates(first->character, second->character), first->length + second->length};
}

std::optional<Reference> readHexByteOrUnit(std::string_view text) {
    constexpr std::string_view kUnitForm = "&#xHHHH;";
    if (const auto byte = readHexByte(text)) return byte;
    if (!text.starts_with("&#x")) return std::nullopt;
    const auto unit = readNumeric(text);
    if (!unit || unit->length != kUnitForm.size() || unit->character == 0) return std::nullopt;
    return readNumericPair(text);
}

void decodeAll(std::string& text, Target target) {
    if (!containsChar(text, '&')) return;
    for (const auto& [reference, character] : kBasicEntities) replaceAllOccurances(text, reference, character);
    decodeReferences(text, target, readNamed);
    replaceAllOccurances(text, "&amp;", "&");
    decodeReferences(text, target, target == Target::Utf8 ? readHexByteOrUnit : readHexByte);
    decodeReferences(text, target, readDecimalByte);
}

// The decoder with options.

constexpr NamedCharacter kMarkupEntities[] = {{"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}};
constexpr std::string_view kWideSpaces[] = {"emsp", "ensp", "thinsp"};
constexpr size_t kLongestLatin1Name = 6;

std::span<const NamedCharacter> namesOf(EntityNames names) {
    switch (names) {
        case EntityNames::Markup: return kMarkupEntities;
        case EntityNames::Latin1: return kLatin1Entities;
        case EntityNames::None: break;
    }
    return {};
}

class EntityReader {
public:
    explicit EntityReader(const EntityDecoding& options) : options_(options), names_(namesOf(options.names)) {}

    // `text` starts with '&'.
    std::optional<Reference> operator()(std::string_view text) const {
        if (text.starts_with("&#")) return options_.numeric ? readNumericPair(text) : std::nullopt;
        return readName(text);
    }

private:
    std::optional<Reference> readName(std::string_view text) const {
        const size_t semicolon = text.substr(0, kLongestLatin1Name + 2).find(';');
        if (semicolon == npos) return std::nullopt;
        const std::string_view name = text.substr(1, semicolon - 1);
        const auto found = std::ranges::lower_bound(names_, name, {}, &NamedCharacter::name);
        if (found == names_.end() || found->name != name) return std::nullopt;
        const bool wide = options_.wideSpacesAsSpace && std::ranges::find(kWideSpaces, name) != std::end(kWideSpaces);
        return Reference{wide ? U' ' : found->character, semicolon + 1};
    }

    std::optional<Reference> readNumericPair(std::string_view text) const {
        const auto first = readNumber(text);
        if (!first || !isHighSurrogate(first->character)) return checked(first);
        const auto second = readNumber(text.substr(first->length));
        if (!second || !isLowSurrogate(second->character)) return checked(first);
        return Reference{joinSurrogates(first->character, second->character), first->length + second->length};
    }

    // What cannot stand in a text becomes U+FFFD.
    static std::optional<Reference> checked(std::optional<Reference> reference) {
        if (reference &&
            (reference->character == 0 || isSurrogate(reference->character) || reference->character > kMaxCodePoint)) {
            reference->character = kReplacementChar;
        }
        return reference;
    }

    // "&#", an optional x, the digits and the ';' if it follows them. The value saturates above the last code point.
    std::optional<Reference> readNumber(std::string_view text) const {
        if (!text.starts_with("&#")) return std::nullopt;
        const bool hex = text.size() > 2 && (text[2] == 'x' || (options_.upperCaseX && text[2] == 'X'));
        const size_t start = hex ? 3 : 2;
        const auto isDigitHere = hex ? isHexDigit : isDigit;
        size_t end = start;
        uint32_t value = 0;
        for (; end < text.size() && isDigitHere(text[end]); ++end) {
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + hexDigitValue(text[end]), kMaxCodePoint + 1);
        }
        const size_t digits = end - start;
        if (digits == 0 || (options_.maxDigits != 0 && digits > options_.maxDigits)) return std::nullopt;
        const bool semicolon = end < text.size() && text[end] == ';';
        if (!semicolon && options_.needsSemicolon) return std::nullopt;
        return Reference{static_cast<char32_t>(value), end + semicolon};
    }

    const EntityDecoding& options_;
    std::span<const NamedCharacter> names_;
};

std::string_view nbspReplacement(NbspAs nbsp) {
    switch (nbsp) {
        case NbspAs::Space: return " ";
        case NbspAs::NoBreakSpace: return "\xC2\xA0";
        case NbspAs::Nothing: return "";
        case NbspAs::Kept: break;
    }
    return "&nbsp;";
}

}  // namespace

void appendEntityDecoded(std::string& out, std::string_view text, const EntityDecoding& options) {
    constexpr std::string_view kNbsp = "&nbsp;";
    const EntityReader read(options);
    size_t copied = 0;
    for (size_t at = text.find('&'); at != npos; at = text.find('&', std::max(at + 1, copied))) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with(kNbsp)) {
            out.append(text, copied, at - copied).append(nbspReplacement(options.nbsp));
            copied = at + kNbsp.size();
            continue;
        }
        const auto reference = read(rest);
        if (!reference) continue;
        out.append(text, copied, at - copied);
        appendUtf8(out, reference->character);
        copied = at + reference->length;
    }
    out.append(text, copied);
}

std::string entityDecoded(std::string_view text, const EntityDecoding& options) {
    std::string out;
    out.reserve(text.size());
    appendEntityDecoded(out, text, options);
    return out;
}

void htmlEntityEncodeAnsi(std::string& ansi) {
    std::string escaped;
    appendXmlEscaped(escaped, ansi, XmlEscapes::All);
    ansi.clear();
    for (const char c : escaped) {
        const std::string_view name = kNamesByByte[static_cast<uint8_t>(c)];
        if (name.empty()) {
            ansi += c;
        } else {
            ansi.append("&").append(name).append(";");
        }
    }
}

void htmlEntityDecode(std::string& text) {
    decodeAll(text, Target::Utf8);
}

void htmlEntityDecodeAnsi(std::string& ansi) {
    decodeAll(ansi, Target::Ansi);
}

size_t decodeHexRefsUtf8(std::string& text) {
    return decodeReferences(text, Target::Utf8, readHexByteOrUnit);
}

size_t decodeDecimalRefsUtf8(std::string& text) {
    return decodeReferences(text, Target::Utf8, readDecimalByte);
}

size_t decodeHexRefsAnsi(std::string& ansi) {
    return decodeReferences(ansi, Target::Ansi, readHexByte);
}

size_t decodeDecimalRefsAnsi(std::string& ansi) {
    return decodeReferences(ansi, Target::Ansi, readDecimalByte);
}

std::string decodeNumericEntities(std::string_view utf8) {
    std::string text(utf8);
    decodeReferences(text, Target::Utf8, readNumericPair);
    return text;
}

void decodeHtmlEntities(std::string& text) {
    htmlEntityDecode(text);
    decodeReferences(text, Target::Utf8, readNumericPair);
}

}  // namespace vantrel
