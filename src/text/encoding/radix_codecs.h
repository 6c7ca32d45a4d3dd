// The less common ways of writing bytes as digits. Encoders and decoders append.
#pragma once

#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// RFC 4648, with padding. The decoder takes either case, whitespace and missing padding, and checks nothing.
void encodeBase32(ByteView bytes, std::string& out);
void decodeBase32(std::string_view text, DataBuffer& out);

/// Three characters for two bytes, from an alphabet that EDIFACT level A can carry. The decoder checks nothing.
void encodeBase43(ByteView bytes, std::string& out);
void decodeBase43(std::string_view text, DataBuffer& out);

/// The Bitcoin alphabet, with a '1' for each leading zero byte.
void encodeBase58(ByteView bytes, std::string& out);
[[nodiscard]] bool decodeBase58(std::string_view text, DataBuffer& out, LogBase& log);

/// Written without the "<~" and "~>" delimiters; read with or without. What precedes an error stays in `out`.
void encodeAscii85(ByteView bytes, std::string& out);
[[nodiscard]] bool decodeAscii85(std::string_view text, DataBuffer& out, LogBase& log);

/// The bytes as one unsigned big-endian number. The decoder stops at the first character that is no digit.
void encodeDecimal(ByteView bytes, std::string& out);
void decodeDecimal(std::string_view text, DataBuffer& out);

/// "65,66,67". The decoder passes over whatever is no number, and fails at a number above 255.
void encodeDecimalList(ByteView bytes, std::string& out);
[[nodiscard]] bool appendDecimalList(std::string_view text, DataBuffer& out);

}  // namespace vantrel
