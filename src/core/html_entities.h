// HTML character references: the HTML 4 names of the characters of Windows-1252, and numeric references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

/// In place, on Windows-1252 bytes: escapes the five XML characters and every byte above 0x7F that has a name.
void htmlEntityEncodeAnsi(std::string& ansi);

/// In place, to UTF-8. "&amp;" is decoded early, so "&amp;lt;" gives '<'; "&nbsp;" and the other spacing entities give
/// a plain space. Of the numeric references, those that the functions below know are decoded.
void htmlEntityDecode(std::string& text);
/// The same to Windows-1252 bytes.
void htmlEntityDecodeAnsi(std::string& ansi);

/// In place; these return the number of references decoded. A value of 1 to 255 is read as a Windows-1252 byte, and
/// the UTF-8 hex form also takes references of exactly four digits.
size_t decodeHexRefsUtf8(std::string& text);
size_t decodeDecimalRefsUtf8(std::string& text);
size_t decodeHexRefsAnsi(std::string& ansi);
size_t decodeDecimalRefsAnsi(std::string& ansi);

/// Decodes every decimal and hex reference as a Unicode character. Two references can form a surrogate pair.
[[nodiscard]] std::string decodeNumericEntities(std::string_view utf8);

/// htmlEntityDecode, and then decodeNumericEntities for the references that it leaves.
void decodeHtmlEntities(std::string& text);

/// What "&nbsp;" becomes.
enum class NbspAs : uint8_t { Space, NoBreakSpace, Nothing, Kept };

/// Which named references are known.
enum class EntityNames : uint8_t {
    None,
    Markup,  ///< amp, lt, gt, quot and apos
    Latin1,  ///< the HTML 4 names whose characters are in Windows-1252, amp, lt, gt and quot among them
};

/// How entityDecode reads a text. Names are case-sensitive, and need their ';'.
struct EntityDecoding {
    EntityNames names = EntityNames::Latin1;
    NbspAs nbsp = NbspAs::Space;
    bool numeric = true;  ///< decode "&#N;" and "&#xH;"
    /// "&emsp;", "&ensp;" and "&thinsp;" give a plain space.
    bool wideSpacesAsSpace = true;
    /// "&#X41;" is read as "&#x41;".
    bool upperCaseX = true;
    /// A numeric reference without its ';' stays as it is.
    bool needsSemicolon = false;
    /// A numeric reference with more digits stays as it is; 0 for no limit.
    size_t maxDigits = 0;
};

/// Appends the text with its references decoded, in UTF-8. A numeric reference gives its whole code point: 0, a lone
/// surrogate or a value beyond U+10FFFF gives U+FFFD, and two references that form a surrogate pair give one
/// character. Only a ';' right after the digits belongs to the reference. What is not a known reference is copied.
void appendEntityDecoded(std::string& out, std::string_view text, const EntityDecoding& options);
[[nodiscard]] std::string entityDecoded(std::string_view text, const EntityDecoding& options);

}  // namespace vantrel
