// The binary-to-text encodings that callers choose by name.
#pragma once

#include <string_view>

namespace vantrel {

/// The numbers can be seen from outside: they serve as the code pages of these names.
enum class BinaryEncoding {
    unknown = 0,
    base64 = 1,
    quotedPrintable = 2,
    hex = 3,
    url = 4,
    ansi = 6,
    base32 = 7,
    uu = 8,
    modBase64 = 10,
    urlRfc1738 = 11,
    urlRfc2396 = 12,
    urlRfc3986 = 13,
    urlOAuth = 14,
    qWord = 15,
    bWord = 16,
    base58 = 17,
    fingerprint = 18,
    decimal = 19,
    base64Url = 20,
    eda = 21,
    json = 22,
    decimalList = 23,
    base64Mime = 24,
    hexLower = 25,
    ascii85 = 26,
    unicodeEscapeAll = 27,
    unicodeEscape = 28,
};

/// How the two Unicode-escape encodings write a UTF-16 unit.
struct EscapeOptions {
    enum class Style { plain, curly, plus, htmlHex, htmlDecimal, angle };

    Style style = Style::plain;
    bool upperCase = false;
};

/// Tolerant of case, hyphens, spaces and many spellings: "Base-64 URL", "quoted-printable", "thumbprint".
BinaryEncoding encodingNameToId(std::string_view name, EscapeOptions* options = nullptr);

/// The canonical name; "base64" for an encoding that has none.
std::string_view encodingIdToName(BinaryEncoding encoding);

}  // namespace vantrel
