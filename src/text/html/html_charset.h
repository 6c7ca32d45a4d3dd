// The charset that an HTML text declares, and converting the text to another.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class DataBuffer;
class LogBase;

namespace _vnHtmlHelp {

/// The folded name from the META tags or else the XML declaration; empty when there is none. A text that could be
/// scanned as bytes is not UTF-16 or UTF-32, so such names are passed over, and reported in `utf16Seen`.
std::string getCharset(std::string_view html, bool* utf16Seen = nullptr);

/// Removes the META tags that declare a content type or a charset, so that the one added after them is the only one.
void removeCharsetMetaTags(std::string& html);
/// Puts a Content-Type META tag first in the head, completing the document if need be; false when there is no head.
bool addCharsetMetaTag(std::string& html, std::string_view charset, LogBase& log);

/// Converts a document from the charset that it declares (else `defaultFromCharset`, else UTF-8), which is reported in
/// `fromCharset`, and makes it declare the new one. Fails, changing nothing, only when there is no converter.
[[nodiscard]] bool convertHtml(DataBuffer& html, std::string_view toCharset, std::string_view defaultFromCharset,
                               std::string& fromCharset, LogBase& log);

/// Appends UTF-8 text in a code page, with its numeric character references decoded: one to six digits and ';'. A
/// reference to 0, a lone surrogate or beyond U+10FFFF gives U+FFFD; a pair of surrogate references one character.
void decodeNumericEntities(std::string_view utf8, DataBuffer& out, int codePage, LogBase& log);

}  // namespace _vnHtmlHelp
}  // namespace vantrel
