// The escapes inside a JSON string (RFC 8259, section 7).
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// Escapes double quotes, backslashes and bytes below 0x20; all else is copied. No quotes are put around the text.
void appendJsonEscaped(std::string& out, std::string_view text);
void jsonEscape(std::string& text);

/// Appends `"name":"value"`, after a comma when asked. The name is written as it is.
void appendJsonMember(std::string& out, bool comma, std::string_view name, std::string_view value);

/// Appends the text with its escapes resolved. An unknown escape is dropped; half a surrogate pair becomes U+FFFD.
void vnJsonUnescapeToSb(std::string_view text, std::string& out);

}  // namespace vantrel
