// Punycode (RFC 3492) of a whole text: there is no "xn--" prefix and no splitting into labels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// Nothing when the text is too long for the 32-bit arithmetic.
std::optional<std::string> punycodeEncode(std::string_view utf8);

/// UTF-8, or nothing for malformed input.
std::optional<std::string> punycodeDecode(std::string_view punycode);

}  // namespace vantrel
