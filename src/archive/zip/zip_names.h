// The code pages of entry names and comments.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::zip {

/// Archives do not say which code page a name is in. Unless the user chose another than the Western OEM pages, this
/// tells those pages from UTF-8 and Windows-1252 by the bytes that would be box-drawing characters.
int guessCodePage(std::string_view bytes, int oemCodePage);

/// To UTF-8. Bytes that give no text are read as code page 437.
std::string decodeText(std::string_view bytes, int codePage);

/// From UTF-8. Characters that the code page lacks are left out.
std::string encodeName(std::string_view name, int codePage);

/// The name with the '/' that marks a directory.
std::string asDirectoryName(std::string name);

}  // namespace vantrel::zip
