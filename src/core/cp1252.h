// Windows-1252, which is what "ANSI" means throughout the library whatever the locale, and the byte operations that
// only make sense on single-byte text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// The five unassigned bytes stand for the control characters of the same value.
char16_t cp1252ToUnicode(uint8_t byte);
std::optional<uint8_t> unicodeToCp1252(char32_t codePoint);

std::string ansiToUtf8(std::string_view ansi);
/// Characters that the code page lacks are left out.
std::string utf8ToAnsi(std::string_view utf8);

/// In-place case changes of Latin-1 bytes: all of 0xC0-0xDF pairs with 0xE0-0xFF. They garble UTF-8; for that see
/// core/ascii.h and core/unicode_text.h.
void toLowerCase(std::string& latin1);
void toUpperCase(std::string& latin1);
/// Upper-cases the first byte and each byte after a space, TAB, LF or '-'.
void capitalizeWords(std::string& latin1);

/// Comparison and search that ignore the case of Latin-1 letters. An empty needle is never found.
bool vnStrEqualsNoCase(std::string_view a, std::string_view b);
size_t vnStrStrNoCase(std::string_view latin1, std::string_view needle);

/// Evidence for choosing between ANSI and UTF-8.
struct HighByteCounts {
    size_t total = 0;       ///< bytes of 0x80 and above
    size_t improbable = 0;  ///< those of them that are rare in ANSI text
};
HighByteCounts countImprobableAnsi(std::string_view text);

}  // namespace vantrel
