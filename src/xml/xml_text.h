// Names, references and escapes as the XML tree and the canonicaliser use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/byte_set.h"

namespace vantrel {

inline constexpr std::string_view kCdataStart = "<![CDATA[";
inline constexpr std::string_view kCdataEnd = "]]>";

/// The part of a name before its first colon; the whole name when it has none.
std::string_view xmlPrefixOf(std::string_view name);
/// The part of a name after its first colon; the whole name when it has none.
std::string_view xmlLocalNameOf(std::string_view name);

/// A pattern matches the name that equals it, and "*:x" matches x under any prefix or none.
bool xmlNameMatches(std::string_view name, std::string_view pattern, bool caseSensitive = true);

/// Puts "A" before a name that starts with a digit, "-" or ".".
void prefixNameStartingWithDigit(std::string& name);

/// The character of "amp", "lt", "gt", "quot" or "apos".
std::optional<char> characterOfPredefinedEntity(std::string_view name);

/// Appends the text with the five predefined entities and all valid character references decoded.
void appendWithReferencesDecoded(std::string& out, std::string_view text);

/// Appends an attribute value so that it reads back unchanged from between either kind of quotes.
void appendEscapedValue(std::string& out, std::string_view value);

inline constexpr ByteSet kXmlSpace{" \t\r\n"};

}  // namespace vantrel
