// The percent-encodings that callers choose by name, and their decoder. More variants are in core/url_encode.h.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class DataBuffer;

/// Keeps - . _ ~
[[nodiscard]] std::string urlEncodeOAuth(std::string_view bytes);
/// Keeps - . _ ~ and, unlike urlEncodeRfc3986, the comma. This is the encoding named "url".
[[nodiscard]] std::string urlEncodeRfc3986Sb(std::string_view bytes);
/// Keeps - _ . ! ~ * ' ( )
[[nodiscard]] std::string urlEncodeRfc2396(std::string_view bytes);
/// Keeps $ - _ . + ! * ' ( ) ,
[[nodiscard]] std::string urlEncodeRfc1738(std::string_view bytes);
/// Keeps = & and writes a space as '+'.
[[nodiscard]] std::string urlEncodeFormBody(std::string_view bytes);

/// Appends the bytes. A '+' is a space. The two characters after a '%' are not checked, and with fewer than two the
/// text ends there.
void urlDecodeToDb(std::string_view text, DataBuffer& out);
/// The same as a text, which a decoded zero byte ends.
[[nodiscard]] std::string urlDecodeSb(std::string_view text);

}  // namespace vantrel
