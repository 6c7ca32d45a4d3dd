// Base64 in lines, as MIME and XML carry it. The plain form and the decoders are in core/base64.h.
#pragma once

#include <string>

#include "core/bytes.h"

namespace vantrel {

class _vnOutput;
class LogBase;

/// The line length of MIME bodies. The encoders take any other below 10 as 10.
constexpr size_t kMimeLineLength = 76;
constexpr size_t kLeastLineLength = 10;

/// Appends lines that each end in CRLF. The length is rounded up to a multiple of four.
void encodeBase64Lines(ByteView bytes, std::string& out, size_t lineLength = kMimeLineLength);

/// The same with `carriageReturn` before every line end but the last.
void encodeBase64XmlLines(ByteView bytes, std::string& out, size_t lineLength = kMimeLineLength,
                          std::string_view carriageReturn = "&#xD;");

/// As encodeBase64Lines, except that an empty line follows a last line that is filled with whole groups.
[[nodiscard]] bool encodeBase64LinesToOutput(ByteView bytes, _vnOutput& output, LogBase& log,
                                             size_t lineLength = kMimeLineLength);

/// Room enough for the lines; a length of 0 stands for no line breaks.
size_t computeBase64EncodedSize(size_t byteCount, size_t lineLength);

/// Whether there is nothing but the standard alphabet, '=' and whitespace, in any order.
bool isBase64Text(ByteView bytes);
/// The same for UTF-16LE, passing over the first unit, which may be a byte-order mark.
bool isBase64TextUtf16(ByteView bytes);

}  // namespace vantrel
