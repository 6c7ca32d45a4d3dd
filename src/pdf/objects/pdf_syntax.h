// PDF object syntax: the scanner over bytes in memory, the parser of direct values, and the writer of values.
#pragma once

#include "core/log_base.h"
#include "pdf/objects/pdf_value.h"

namespace vantrel {

/// Logs the number of the check that failed under "pdfParseError".
inline void logPdfParseError(int number, LogBase& log) {
    log.LogDataLong("pdfParseError", number);
}

/// The same, then the reason; gives the caller's failure value.
inline Failure pdfParseError(int number, std::string_view reason, LogBase& log) {
    logPdfParseError(number, log);
    return log.fail(reason);
}

/// PDF white space: NUL, tab, LF, form feed, CR and space.
bool isPdfWhite(uint8_t byte);
bool isPdfDelimiter(uint8_t byte);

/// A position in a span of bytes that it never leaves. `base` is the offset of the span's first byte in the file, so
/// that parsed values can say where they lie.
struct PdfLexer {
    ByteView bytes;
    size_t pos = 0;
    uint64_t base = 0;

    bool atEnd() const { return pos >= bytes.size(); }
    uint8_t peek(size_t ahead = 0) const { return pos + ahead < bytes.size() ? bytes[pos + ahead] : 0; }
    ByteView rest() const { return pos < bytes.size() ? bytes.subspan(pos) : ByteView(); }
    bool startsWith(std::string_view text) const;

    void skipWhiteAndComments();
    /// Skips the keyword when it stands here, delimited by white space, a delimiter or the end.
    bool skipKeyword(std::string_view keyword);
    /// A run of decimal digits; nothing when none stands here or it does not fit.
    std::optional<uint64_t> readUnsigned();
    /// Two unsigned numbers and the keyword after them ("12 0 obj"), or nothing with the position unchanged.
    std::optional<PdfObjectId> readObjectHeader();
};

/// Nesting deeper than this is refused, so that a hostile file cannot exhaust the stack.
inline constexpr int kPdfMaxNesting = 64;

/// Parses one direct value at the position and leaves the position after it. A failure logs the reason.
std::optional<PdfValue> parsePdfValue(PdfLexer& in, LogBase& log);

/// The bytes of a literal string token from "(" to the balancing ")", with its escapes decoded.
std::optional<std::string> unescapePdfLiteral(ByteView token, LogBase& log);
/// The escaped form of bytes for a literal string, without the parentheses. Octal escapes for bytes outside the
/// printable ASCII range are written when `octal` is set.
std::string escapePdfLiteral(std::string_view bytes, bool octal);

/// A text string as PDF writes it: the bytes themselves when they are ASCII, else FE FF and UTF-16BE.
std::string pdfTextStringBytes(std::string_view utf8);
/// A text string decoded to UTF-8: UTF-16BE after FE FF, UTF-8 after EF BB BF, else PDFDocEncoding.
std::string pdfTextStringToUtf8(std::string_view bytes);

/// Receives the offsets at which reserved values were written.
using PdfMarks = std::vector<uint64_t>;

/// Encrypts the strings of one object while it is written.
class PdfStringEncryptor {
public:
    virtual ~PdfStringEncryptor() = default;
    virtual std::string encryptString(std::string_view plain) const = 0;
};

/// Appends the value as PDF writes it. `marks`, if given, receives the offset in `out` of each reserved value, at
/// index `mark`. Strings are encrypted with `cipher` when one is given.
void writePdfValue(const PdfValue& value, DataBuffer& out, PdfMarks* marks = nullptr,
                   const PdfStringEncryptor* cipher = nullptr);

/// The value as text, for logs and the form values built from others.
std::string pdfValueText(const PdfValue& value);

}  // namespace vantrel
