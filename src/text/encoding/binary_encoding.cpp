/*
 * Turns a loosely spelled encoding name into its number and a number back into one fixed name. The
 * name is first reduced to lower case without hyphens and spaces, then tried against an ordered
 * list of rules. For the two Unicode escapes, the same reduced name is searched again for words
 * that choose the style and the letter case. The way back is a plain table lookup, so spelling and
 * options are not recovered.
 */
#include "text/encoding/binary_encoding.h"

#include <string>

#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

using enum BinaryEncoding;

// Indexed by encoding.
constexpr std::string_view kCanonicalNames[] = {
    "base64",    "base64", "qp",      "hex",         "url",         "base64",      "ansi",
    "base32",    "uu",     "base64",  "modBase64",   "url_rfc1738", "url_rfc2396", "url_rfc3986",
    "url_oauth", "q",      "b",       "base58",      "fingerprint", "decimal",     "base64url",
    "eda",       "json",   "declist", "base64_mime", "hexlower",    "ascii85",
};

// A name matches when it begins with `start` and contains `part`; for a whole name, when it equals `start`.
struct NameRule {
    BinaryEncoding encoding;
    std::string_view start;
    // When empty, the prefix alone decides.
    std::string_view part = "";
    bool whole = false;
};

constexpr NameRule wholeName(BinaryEncoding encoding, std::string_view name) {
    return {encoding, name, "", true};
}

// The first match decides.
constexpr NameRule kNameRules[] = {
    {base32, "base", "32"},
    {base58, "base", "58"},
    {base64Url, "base", "url"},
    {base64Mime, "base", "mime"},
    {base64, "base"},
    wholeName(qWord, "q"),
    wholeName(bWord, "b"),
    wholeName(quotedPrintable, "qp"),
    {quotedPrintable, "quoted"},
    wholeName(hexLower, "hexlower"),
    wholeName(hexLower, "hex_lower"),
    {hex, "hex"},
    wholeName(urlRfc1738, "url_rfc1738"),
    wholeName(urlRfc2396, "url_rfc2396"),
    wholeName(urlRfc3986, "url_rfc3986"),
    wholeName(urlOAuth, "url_oauth"),
    {url, "url"},
    {ansi, "ansi"},
    wholeName(ascii85, "ascii85"),
    {ansi, "asc"},
    {ansi, "usasc"},
    {modBase64, "modbase"},
    {fingerprint, "finger"},
    {fingerprint, "thumb"},
    {json, "", "json"},
    {decimalList, "", "declist"},
    {uu, "", "uu"},
    {decimal, "dec"},
    {eda, "eda"},
    {unicodeEscapeAll, "unicodeescapeall"},
    {unicodeEscape, "unicodeescape"},
};

// The order of the rules matters, since a general prefix would hide a longer name: "hexlower" must
// come before "hex", "ascii85" before "asc", "declist" before "dec", and "unicodeescapeall" before
// "unicodeescape". Thus "base64url" passes the rules for 32 and 58 and stops at "url", before the
// bare "base".
BinaryEncoding matchName(std::string_view name) {
    for (const NameRule& rule : kNameRules) {
        const bool matches =
            rule.whole ? name == rule.start : name.starts_with(rule.start) && containsSubstring(name, rule.part);
        if (matches) return rule.encoding;
    }
    return unknown;
}

// The first keyword found anywhere in the name wins, so a new keyword that contains another must
// be placed before it.
EscapeOptions::Style escapeStyleOf(std::string_view name) {
    using enum EscapeOptions::Style;
    constexpr std::pair<std::string_view, EscapeOptions::Style> kKeywords[] = {
        {"curly", curly}, {"plus", plus}, {"htmlhex", htmlHex}, {"htmldec", htmlDecimal}, {"angle", angle}};
    for (const auto& [keyword, style] : kKeywords) {
        if (containsSubstring(name, keyword)) return style;
    }
    return plain;
}

}  // namespace

BinaryEncoding encodingNameToId(std::string_view name, EscapeOptions* options) {
    std::string compact = lowerAscii(name);
    // Underscores stay, which is why "hex_lower" has a rule beside "hexlower".
    std::erase_if(compact, [](char c) { return c == '-' || c == ' '; });
    const BinaryEncoding encoding = matchName(trimmed(compact));
    // The options are overwritten on every call, with the defaults for other encodings, so nothing
    // from an earlier call remains.
    if (options) {
        const bool escapes = encoding == unicodeEscape || encoding == unicodeEscapeAll;
        *options =
            escapes ? EscapeOptions{escapeStyleOf(compact), containsSubstring(compact, "upper")} : EscapeOptions{};
    }
    return encoding;
}

std::string_view encodingIdToName(BinaryEncoding encoding) {
    // A negative number becomes a huge index and fails the range check too. The unused numbers 5
    // and 9 have entries of their own, which keep the later names in their places.
    const auto index = static_cast<size_t>(encoding);
    return index < std::size(kCanonicalNames) ? kCanonicalNames[index] : "base64";
}

}  // namespace vantrel
