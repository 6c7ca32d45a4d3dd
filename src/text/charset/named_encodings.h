// One-call encoding and decoding by name, for the operations that do not let an unknown name mean base64.
#pragma once

#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// Appends the bytes as text. Names are compared whole, and besides those of _clsEncode there are "qp-N" (lines of N
/// characters), "base64_crEntity" and "base64_cr13Entity". An unknown name empties `out` and gives false.
bool encodeBytesByName(std::string_view name, ByteView bytes, std::string& out);
/// The same as a value, empty for an unknown name.
std::string encodeDB(std::string_view name, ByteView bytes);
/// The same for up to `count` bytes from `offset` on; false when that lies outside the bytes.
bool encodeRange(std::string_view name, ByteView bytes, size_t offset, size_t count, std::string& out);

/// Appends the decoded bytes. The name may also be a charset to convert the text to; with "ansi" or a name that is
/// neither, the text's own bytes are appended.
bool appendEncoded(DataBuffer& out, std::string_view text, std::string_view name);

/// The same, but hex text must be made of digits. For keys and signatures, where other bytes are worse than none.
[[nodiscard]] bool appendEncodedChecked(DataBuffer& out, std::string_view text, std::string_view name);

/// Appends the decoded bytes; an unknown name is an error.
[[nodiscard]] bool decodeToDb(std::string_view text, std::string_view name, DataBuffer& out, LogBase& log);

/// Rewrites a text from one encoding in another. An unknown name or bad input gives false and changes nothing.
[[nodiscard]] bool reencode(std::string& text, std::string_view fromName, std::string_view toName);

}  // namespace vantrel
