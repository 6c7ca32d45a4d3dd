// Finding out where the links of an HTML text lead, also when they were written to hide it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::_vnHtml {

/// Removes everything from a "<!" to the next '>'.
void removeComments(std::string& html);

/// Removes comments and applies decodeUrlChars to each <a> tag.
void decodeAnchorTags(std::string& html);

/// Decodes percent escapes of ASCII, and decimal character references to one byte each.
std::string decodeUrlChars(std::string_view text);

/// "http://host" for each such address in the text, then "https://host" likewise, all in lower case.
std::vector<std::string> collectLinkHosts(std::string_view html);

}  // namespace vantrel::_vnHtml
