// Quoted-printable (RFC 2045, section 6.7).
#pragma once

#include <string>

#include "text/encoding/base64_forms.h"

namespace vantrel {

class DataBuffer;

/// Appends. Only CRLF counts as a line end. A '.' or "From " that would begin a line is escaped, so that mail
/// transports leave it alone.
void encodeQuotedPrintable(ByteView bytes, std::string& out, size_t lineLength = kMimeLineLength);
[[nodiscard]] bool encodeQuotedPrintableToOutput(ByteView bytes, _vnOutput& output, LogBase& log,
                                                 size_t lineLength = kMimeLineLength);

/// Appends the bytes, with CRLF for every line end, and never fails. The text ends at its first zero byte.
/// With `characterReferences`, the form "=0000E9;" becomes "&#233;".
void decodeQuotedPrintable(std::string_view text, DataBuffer& out, bool characterReferences = false);

void LogDataQP(LogBase& log, std::string_view tag, ByteView bytes);
/// In brackets and in long lines.
void LogDataQpBinary(LogBase& log, std::string_view tag, ByteView bytes);

}  // namespace vantrel
