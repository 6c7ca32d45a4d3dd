// Base64 (RFC 4648) without line breaks. The encoders that write lines are built on this, in text/.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

// These append, with '=' padding.
void encodeBase64(ByteView bytes, std::string& out);
void encodeBase64Url(ByteView bytes, std::string& out);

std::string toBase64(ByteView bytes);
/// The URL-safe alphabet without padding, as JOSE writes it.
std::string toBase64Url(ByteView bytes);

/// Appends the decoded bytes and never fails: decoding stops at the first '=' or zero byte, and any other byte outside
/// the standard alphabet is skipped.
void appendBase64Decoded(std::string_view text, DataBuffer& out);
/// The same, taking '-' and '_' as well as '+' and '/'.
void appendBase64UrlDecoded(std::string_view text, DataBuffer& out);

DataBuffer decodeBase64(std::string_view text);
DataBuffer decodeBase64Url(std::string_view text);

/// Whether the text is only the standard alphabet and whitespace, followed by only '=' and whitespace.
bool isBase64(std::string_view text);
/// Whether the text is only the URL-safe alphabet, of a length that whole bytes give, with no bits set past the last
/// byte, and at most two '=': each value then has one spelling.
bool isBase64Url(std::string_view text);

}  // namespace vantrel
