/*
 * Splits bytes into groups that fill one line each, encodes each group on its own and adds the
 * line ends. Both in-memory encoders share one loop, and the variant for an output feeds it in
 * pieces, so that the whole text is never held at once. The two checks look only at which
 * characters occur and decode nothing.
 */
#include "text/encoding/base64_forms.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/byte_set.h"
#include "core/output.h"

namespace vantrel {
namespace {

constexpr ByteSet kBase64Text = ByteSet::alphanumeric().with("+/=").with(kWhitespace);

// Rounds up to whole groups of four characters, so that padding can occur only in the last line:
// 76 gives 79 / 4 * 3 = 57 bytes, and 10 gives 9 bytes in 12 characters.
size_t bytesPerLine(size_t lineLength) {
    return (std::max(lineLength, kLeastLineLength) + 3) / 4 * 3;
}

}  // namespace

void encodeBase64Lines(ByteView bytes, std::string& out, size_t lineLength) {
    encodeBase64XmlLines(bytes, out, lineLength, "");
}

void encodeBase64XmlLines(ByteView bytes, std::string& out, size_t lineLength, std::string_view carriageReturn) {
    out.reserve(out.size() + computeBase64EncodedSize(bytes.size(), lineLength));
    while (!bytes.empty()) {
        const size_t count = std::min(bytes.size(), bytesPerLine(lineLength));
        encodeBase64(bytes.first(count), out);
        bytes = bytes.subspan(count);
        if (!bytes.empty()) out += carriageReturn;
        out += "\r\n";
    }
}

bool encodeBase64LinesToOutput(ByteView bytes, _vnOutput& output, LogBase& log, size_t lineLength) {
    constexpr size_t kLinesPerWrite = 1024;
    const size_t perLine = bytesPerLine(lineLength);
    std::string lines;
    while (!bytes.empty()) {
        // Each piece but the last must be a multiple of perLine, or a short line with padding
        // would appear in the middle. That also lets the last piece alone show whether the final
        // line is full.
        const size_t count = std::min(bytes.size(), perLine * kLinesPerWrite);
        lines.clear();
        encodeBase64Lines(bytes.first(count), lines, lineLength);
        bytes = bytes.subspan(count);
        if (bytes.empty() && count % perLine == 0) lines += "\r\n";
        if (!output.writeBytes(asBytes(lines), log)) return false;
    }
    return true;
}

size_t computeBase64EncodedSize(size_t byteCount, size_t lineLength) {
    // An upper bound, not the exact size: 57 bytes at 76 give 78 + 2 + 3 = 83, where 78 are used.
    const size_t characters = (4 * byteCount + 8) / 3;
    return characters + (lineLength == 0 ? 0 : characters * 2 / lineLength) + 3;
}

bool isBase64Text(ByteView bytes) {
    return kBase64Text.skipIn(asText(bytes)) == bytes.size();
}

bool isBase64TextUtf16(ByteView bytes) {
    for (size_t at = 2; at < bytes.size(); ++at) {
        // Low bytes are at even offsets, and the high byte of an ASCII character is 0.
        if (at % 2 == 0 ? !kBase64Text.contains(static_cast<char>(bytes[at])) : bytes[at] != 0) return false;
    }
    return bytes.size() >= 3;
}

}  // namespace vantrel
