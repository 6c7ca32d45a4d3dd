// Percent-encoding (RFC 3986, section 2.1) with upper-case digits. The variants differ in the bytes they keep besides
// letters and digits; those that keep '%' leave a text that is already encoded as it is.
#pragma once

#include <string>
#include <string_view>

#include "core/byte_set.h"

namespace vantrel {

/// The general form: encodes every byte that is not in `kept`.
void appendPercentEncoded(std::string& out, std::string_view bytes, const ByteSet& kept, bool spaceAsPlus = false);
[[nodiscard]] std::string percentEncoded(std::string_view bytes, const ByteSet& kept, bool spaceAsPlus = false);
/// A '%' that two hex digits do not follow stays.
void appendPercentDecoded(std::string& out, std::string_view text, bool plusAsSpace);

/// Keeps - _ . ~
[[nodiscard]] std::string urlEncodeRfc3986(std::string_view text);
/// Keeps - _ . ~ / %
[[nodiscard]] std::string urlEncodePath(std::string_view text);
/// Keeps - _ . ~ / % = ? &
[[nodiscard]] std::string urlEncodeQuery(std::string_view text);
/// Keeps - _ . ~ / % + , $ ! < > * ' ( ) = @ :
[[nodiscard]] std::string urlEncodeLenient(std::string_view text);
/// Keeps - _ . ~ / % = ? & $ ! @ ' < > ( ) : and writes a space as '+'.
[[nodiscard]] std::string urlEncodeQueryPlus(std::string_view text);
/// Keeps - _ . ~ / ? $ ! @ ' < > ( ) : and existing escapes, and writes a space as '+'.
[[nodiscard]] std::string formUrlEncode(std::string_view text);

}  // namespace vantrel
