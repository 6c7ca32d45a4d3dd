// Text outside ASCII in MIME header fields: encoded words (RFC 2047) and extended parameter values (RFC 2231).
// The bytes given to an encoder are already in the charset that it names. Encoders append.
#pragma once

#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// One word, however long. An empty charset name means UTF-8, and no bytes give no word.
void encodeRfc2047B(ByteView bytes, std::string_view charset, std::string& out);
void encodeRfc2047Q(ByteView bytes, std::string_view charset, std::string& out, bool escapeCommas = false);

/// With `fold`, a long value becomes several words on lines of their own. A value that can stand in a header as it is
/// stays unencoded. Without a code page or a name the bytes are UTF-8.
void encodeRfc2047BFolded(ByteView bytes, bool fold, int codePage, std::string_view charset, std::string& out);
/// The same, but only a blank value stays unencoded.
void encodeRfc2047QFolded(ByteView bytes, bool fold, int codePage, std::string_view charset, std::string& out,
                          bool escapeCommas = false);

/// What stands inside a Q word.
void encodeQText(ByteView bytes, std::string& out, bool escapeCommas = false);
void decodeQText(std::string_view text, DataBuffer& out);

/// Replaces every encoded word of an unfolded value by its text in UTF-8. Blanks between words are dropped; what only
/// looks like the start of a word is kept.
void QB_DecodeToUtf8(std::string& value, LogBase& log);
/// The same, only when the value has the "?B?" or "?Q?" of a word.
void decodeEncodedWords(std::string& value, LogBase& log);
/// Appends the value with each word's bytes left in their charset.
void qbDecodeToBytes(std::string_view value, DataBuffer& out);

struct StarDecoded {
    std::string text;     ///< in UTF-8
    std::string charset;  ///< in lower case; empty when the value names none
};

/// Decodes "charset'language'percent-encoded text". A value that names no charset is taken to be in `charset`.
StarDecoded decodeStarEncoded(std::string_view value, std::string_view charset, LogBase& log);

}  // namespace vantrel
