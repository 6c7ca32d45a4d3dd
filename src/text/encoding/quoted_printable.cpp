/*
 * Encodes byte by byte while counting the column, and decodes line by line. The encoder looks
 * ahead in the remaining input to decide on escapes and soft breaks, and starts afresh after each
 * CRLF, which lets the output variant work in pieces. The decoder strips each line's trailing
 * whitespace, expands its escapes and reports whether a real line end follows. The log helpers
 * only encode and pass the text on.
 */
#include "text/encoding/quoted_printable.h"

#include <algorithm>

#include "core/byte_set.h"
#include "core/data_buffer.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_number.h"

namespace vantrel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSoftBreak = "=\r\n";
constexpr size_t kEscapeLength = 3;
// Visible ASCII without '=', which introduces escapes. Space and tab depend on what follows them
// and are judged in needsEscape.
constexpr ByteSet kPrintable = ByteSet().withRange('!', '<').withRange('>', '~');

// `rest` must not be empty. A space or tab is escaped only at the end of a line or of the input,
// where a decoder would strip it. A CR or LF outside a CRLF pair is escaped like any control
// character.
bool needsEscape(std::string_view rest, size_t column) {
    if (column == 0 && (rest[0] == '.' || rest.starts_with("From "))) return true;
    if (kPrintable.contains(rest[0])) return false;
    return !isSpaceOrTab(rest[0]) || rest.size() == 1 || rest.substr(1).starts_with(kLineEnd);
}

bool hasHexAt(std::string_view text, size_t at, size_t count) {
    return text.size() >= at + count && isHex(text.substr(at, count));
}

// Decodes what begins with the '=' at the start of `text`, and returns its length.
size_t decodeEscape(std::string_view text, bool characterReferences, DataBuffer& out) {
    if (characterReferences && text.starts_with("=00") && hasHexAt(text, 3, 4) && text.substr(7).starts_with(';')) {
        out.append("&#" + std::to_string(hexStrToUint32(text.substr(3, 4))) + ";");
        return 8;
    }
    // Some mail programs write a byte above 127 sign-extended to eight digits.
    const size_t digits = text.starts_with("=FFFFFF") && hasHexAt(text, 7, 2) ? 7 : 1;
    // Without two hex digits the '=' is kept as text. Returning 1 moves past it, so the caller's
    // loop always advances.
    if (!hasHexAt(text, digits, 2)) {
        out.appendChar('=');
        return 1;
    }
    out.appendChar(static_cast<uint8_t>(hexDigitValue(text[digits]) * 16 + hexDigitValue(text[digits + 1])));
    return digits + 2;
}

// False when the line ends in a soft break.
bool decodeLine(std::string_view line, bool characterReferences, DataBuffer& out) {
    // A line of nothing but whitespace keeps its spaces and loses only its CR. Elsewhere trailing
    // whitespace goes first, so that "abc=  " still ends in a soft break.
    line = trimmedRight(line, isAllWhitespace(line) ? kLineEnd : kWhitespace);
    for (size_t at; (at = line.find('=')) != std::string_view::npos;) {
        out.append(line.substr(0, at));
        if (at + 1 == line.size()) return false;
        line.remove_prefix(at + decodeEscape(line.substr(at), characterReferences, out));
    }
    out.append(line);
    return true;
}

}  // namespace

void encodeQuotedPrintable(ByteView bytes, std::string& out, size_t lineLength) {
    const size_t limit = std::max(lineLength, kLeastLineLength) - 1;  // leaves room for the '=' of a soft break
    size_t column = 0;
    const auto endLine = [&](std::string_view ending) {
        out += ending;
        column = 0;
    };
    for (std::string_view rest = asText(bytes); !rest.empty();) {
        if (rest.starts_with(kLineEnd)) {
            endLine(kLineEnd);
            rest.remove_prefix(kLineEnd.size());
            continue;
        }
        if (needsEscape(rest, column)) {
            // For a line length of 76 the limit is 75: an escape at column 72 just fits, and one
            // at column 73 moves to the next line.
            if (column + kEscapeLength > limit) endLine(kSoftBreak);
            out += '=';
            appendHexByte(out, static_cast<uint8_t>(rest[0]));
            column += kEscapeLength;
        } else {
            out += rest[0];
            ++column;
        }
        rest.remove_prefix(1);
        // No soft break is needed when the line ends here anyway.
        if (column >= limit && !rest.starts_with(kLineEnd)) endLine(kSoftBreak);
    }
}

bool encodeQuotedPrintableToOutput(ByteView bytes, _vnOutput& output, LogBase& log, size_t lineLength) {
    constexpr size_t kLeastPiece = 64 * 1024;
    std::string encoded;
    while (!bytes.empty()) {
        // Nothing carries over a line end.
        const size_t lineEnd = asText(bytes).find(kLineEnd, kLeastPiece);
        const size_t count = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + kLineEnd.size();
        encoded.clear();
        encodeQuotedPrintable(bytes.first(count), encoded, lineLength);
        if (!output.writeBytes(asBytes(encoded), log)) return false;
        bytes = bytes.subspan(count);
    }
    return true;
}

void decodeQuotedPrintable(std::string_view text, DataBuffer& out, bool characterReferences) {
    text = text.substr(0, text.find('\0'));
    for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
        // The split is at LF, and decodeLine strips a CR before it, so LF alone also comes out as
        // CRLF.
        if (decodeLine(text.substr(0, end), characterReferences, out)) out.append(kLineEnd);
    }
    // The rest has no line end in the text, so none is added.
    decodeLine(text, characterReferences, out);
}

void LogDataQP(LogBase& log, std::string_view tag, ByteView bytes) {
    std::string text;
    encodeQuotedPrintable(bytes, text);
    log.LogData(tag, text);
}

void LogDataQpBinary(LogBase& log, std::string_view tag, ByteView bytes) {
    constexpr size_t kLongLine = 2048;
    std::string text;
    encodeQuotedPrintable(bytes, text, kLongLine);
    log.LogBracketed(tag, text);
}

}  // namespace vantrel
