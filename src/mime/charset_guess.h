// Guessing the charset of header text and bodies that name none, or the wrong one.
#pragma once

#include <string_view>

namespace vantrel {

class LogBase;
struct HeaderHints;

/// The code page of a charset name found in a message: 0 for an empty or unknown name, and for "base64" and the like.
int codePageOfMimeCharset(std::string_view name);
/// Where the first 0xC2 or 0xC3 with another 8-bit byte after it stands, as in the UTF-8 form of Latin-1; or npos.
size_t findUtf8Latin1Pair(std::string_view bytes);
/// 0 when the header is plain ASCII or nothing fits. `message` is the header and all that follows it.
int guessHeaderCodePage(std::string_view header, std::string_view message, const HeaderHints& hints, LogBase& log);

}  // namespace vantrel
