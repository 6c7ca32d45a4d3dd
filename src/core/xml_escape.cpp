#include "core/xml_escape.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/byte_set.h"
#include "core/string_number.h"

namespace vantrel {
namespace {

struct XmlEntity {
    char character;
    std::string_view reference;
};

constexpr XmlEntity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
constexpr ByteSet kMarkup("&<>");
constexpr ByteSet kMarkupAndQuot = kMarkup.with("\"");
constexpr ByteSet kAllEscaped = kMarkupAndQuot.with("'");

// The named references that xmlEntityEncode keeps: these as they stand ...
constexpr std::string_view kKeptNames[] = {"amp",  "lt",     "gt",     "quot",   "apos",  "acute",  "bull",
                                           "deg",  "frac12", "frac14", "frac34", "micro", "middot", "nbsp",
                                           "not",  "ntilde", "para",   "plusmn", "pound", "raquo",  "reg",
                                           "sect", "shy",    "sup1",   "sup2",   "sup3",  "szlig"};
// ... and these with the first letter in either case.
constexpr std::string_view kKeptNamesEitherCase[] = {
    "AElig",  "ETH",    "OElig", "THORN",  "aacute", "acirc",  "aelig",  "agrave", "aring",  "atilde",
    "auml",   "ccedil", "cedil", "cent",   "copy",   "curren", "eacute", "ecirc",  "egrave", "eth",
    "euml",   "iacute", "icirc", "iexcl",  "igrave", "iquest", "iuml",   "oacute", "ocirc",  "oelig",
    "ograve", "ordf",   "ordm",  "oslash", "otilde", "ouml",   "thorn",  "uacute", "ucirc",  "ugrave",
    "uml",    "utilde", "uuml",  "yacute", "yen",    "yuml"};
constexpr size_t kLongestKeptName = 6;

std::string_view referenceFor(char c) {
    return std::ranges::find(kEntities, c, &XmlEntity::character)->reference;
}

const ByteSet& escapedBytes(XmlEscapes escapes) {
    if (escapes == XmlEscapes::Markup) return kMarkup;
    return escapes == XmlEscapes::MarkupAndQuot ? kMarkupAndQuot : kAllEscaped;
}

void escapeInPlace(std::string& text, XmlEscapes escapes) {
    if (escapedBytes(escapes).findIn(text) == text.size()) return;
    std::string escaped;
    appendXmlEscaped(escaped, text, escapes);
    text = std::move(escaped);
}

// A character that XML 1.0 lets a document hold.
bool isXmlChar(uint64_t value) {
    if (value < 0x20) return value == '\t' || value == '\n' || value == '\r';
    return value <= 0xD7FF || (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

// "#" and a decimal number, or "#x" and a hex one, then ';': anything else would leave the document ill-formed.
bool isCharacterReference(std::string_view afterAmpersand) {
    constexpr size_t kMaxDigits = 8;
    const bool hex = afterAmpersand.starts_with("#x");
    const std::string_view rest = afterAmpersand.substr(hex ? 2 : 1);
    const size_t digits = rest.substr(0, kMaxDigits + 1).find(';');
    if (digits == 0 || digits == std::string_view::npos) return false;
    const auto value = parseUnsigned(rest.substr(0, digits), hex ? 16 : 10);
    return value && isXmlChar(*value);
}

bool isKeptReference(std::string_view afterAmpersand) {
    if (afterAmpersand.starts_with('#')) return isCharacterReference(afterAmpersand);
    const size_t length = afterAmpersand.substr(0, kLongestKeptName + 1).find(';');
    if (length == 0 || length == std::string_view::npos) return false;
    const std::string_view name = afterAmpersand.substr(0, length);
    const auto matchesInEitherCase = [&](std::string_view kept) {
        return toLowerAscii(kept.front()) == toLowerAscii(name.front()) && kept.substr(1) == name.substr(1);
    };
    return std::ranges::find(kKeptNames, name) != std::end(kKeptNames) ||
           std::ranges::any_of(kKeptNamesEitherCase, matchesInEitherCase);
}

size_t decodeEntities(std::string& text, size_t start, const ByteSet& decoded) {
    size_t kept = text.find('&', start);
    if (kept == std::string::npos) return 0;
    size_t count = 0;
    for (std::string_view rest = std::string_view(text).substr(kept); !rest.empty();) {
        const auto startsRest = [&](const XmlEntity& candidate) { return rest.starts_with(candidate.reference); };
        const XmlEntity* entity =
            rest.front() == '&' ? std::ranges::find_if(kEntities, startsRest) : std::end(kEntities);
        const bool found = entity != std::end(kEntities) && decoded.contains(entity->character);
        text[kept++] = found ? entity->character : rest.front();
        rest.remove_prefix(found ? entity->reference.size() : 1);
        count += found;
    }
    text.resize(kept);
    return count;
}

}  // namespace

void appendXmlEscaped(std::string& out, std::string_view text, XmlEscapes escapes) {
    const ByteSet& escaped = escapedBytes(escapes);
    for (size_t at; (at = escaped.findIn(text)) < text.size(); text.remove_prefix(at + 1)) {
        out.append(text, 0, at).append(referenceFor(text[at]));
    }
    out += text;
}

void escapeXml(std::string& text) {
    escapeInPlace(text, XmlEscapes::Markup);
}

void escapeXmlWithQuot(std::string& text) {
    escapeInPlace(text, XmlEscapes::MarkupAndQuot);
}

bool vnHasXmlSpecialChar(std::string_view text) {
    return kMarkup.findIn(text) < text.size();
}

size_t xmlEntityEncode(std::string& text) {
    const std::string_view source = text;
    std::string result;
    size_t copied = 0;
    size_t count = 0;
    for (size_t at = kMarkup.findIn(source); at < source.size(); at = kMarkup.findIn(source, at + 1)) {
        if (source[at] == '&' && isKeptReference(source.substr(at + 1))) continue;
        result.append(source, copied, at - copied).append(referenceFor(source[at]));
        copied = at + 1;
        ++count;
    }
    if (count != 0) text = std::move(result.append(source, copied));
    return count;
}

void appendXmlAttr(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append("=\"");
    appendXmlEscaped(out, value, XmlEscapes::MarkupAndQuot);
    out += '"';
}

void appendXmlElement(std::string& out, std::string_view tag, std::string_view content,
                      std::span<const XmlAttributeView> attributes) {
    out.append("<").append(tag);
    for (const auto& [name, value] : attributes) {
        out += ' ';
        appendXmlAttr(out, name, value);
    }
    if (content.empty()) {
        out += " />";
        return;
    }
    std::string encoded(content);
    xmlEntityEncode(encoded);
    out.append(">").append(encoded).append("</").append(tag).append(">");
}

size_t unescapeXml(std::string& text) {
    return decodeEntities(text, 0, kMarkup);
}

size_t xmlEntityDecodeFrom(std::string& text, size_t start) {
    return decodeEntities(text, start, kAllEscaped);
}

}  // namespace vantrel
