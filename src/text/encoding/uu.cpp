/*
 * Turns bytes into uuencoded text and such text back into bytes. Encoding writes a header, then
 * lines of three-byte groups as four characters each. Decoding cuts one line after another from
 * the front of a shared view, first to find the header and then to collect data, so the data
 * starts right where the header search stopped.
 */
#include "text/encoding/uu.h"

#include <algorithm>

#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"

namespace vantrel::Uu {
namespace {

constexpr std::string_view kBegin = "begin ";
constexpr std::string_view kBlanks = " \t";
constexpr size_t kBytesPerLine = 45;

// Takes at most kBytesPerLine bytes. "Cat" splits into the values 16, 54, 5 and 52 and gives the
// line #0V%T. A short last group is filled up with zeros, which the count lets the decoder drop.
void encodeLine(ByteView bytes, std::string& out) {
    const auto byteAt = [bytes](size_t at) { return at < bytes.size() ? bytes[at] : 0; };
    out += static_cast<char>(' ' + bytes.size());
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const int group = byteAt(at) << 16 | byteAt(at + 1) << 8 | byteAt(at + 2);
        out += static_cast<char>(' ' + (group >> 18));
        for (const int shift : {12, 6, 0}) {
            const int value = group >> shift & 0x3F;
            // The first character of a group may be a space because these three never are, so no
            // line ends in one.
            out += value == 0 ? '`' : static_cast<char>(' ' + value);
        }
    }
    out += "\r\n";
}

// Takes a line off the text and gives it without its ending.
std::string_view takeLine(std::string_view& text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    return trimmed(line, "\r");
}

bool startsWithMode(std::string_view text) {
    text = trimmedLeft(text, kBlanks);
    return !text.empty() && text[0] >= '0' && text[0] <= '7';
}

void decodeLines(std::string_view text, DataBuffer& out) {
    while (true) {
        const std::string_view line = takeLine(text);
        // Mail transports strip trailing spaces, which stand for zeros.
        const auto valueAt = [line](size_t at) { return at < line.size() ? (line[at] - ' ') & 0x3F : 0; };
        const int count = valueAt(0);
        // A blank line and the end of the text also count as zero. Without the second test "end"
        // would pass for a line of five bytes, since ('e' - ' ') & 0x3F is 5.
        if (count == 0 || line.starts_with("end")) return;
        for (int i = 0; i < count; ++i) {
            // Byte 4, for example, joins the low four bits of character 6 to the high four of
            // character 7; the cast drops the surplus bits.
            const size_t at = 1 + i / 3 * 4 + i % 3;
            const int shift = 2 + i % 3 * 2;
            out.appendChar(static_cast<uint8_t>(valueAt(at) << shift | valueAt(at + 1) >> (6 - shift)));
        }
    }
}

}  // namespace

void encode(ByteView bytes, std::string_view mode, std::string_view filename, std::string& out) {
    if (bytes.empty()) return;
    mode = trimmed(mode);
    filename = trimmed(filename);
    out.append(kBegin).append(mode.empty() ? kDefaultMode : mode).append(" ");
    out.append(filename.empty() ? kDefaultFilename : filename).append("\r\n");
    for (size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
        encodeLine(bytes.subspan(at, std::min(kBytesPerLine, bytes.size() - at)), out);
    }
    out += "`\r\nend\r\n";
}

std::optional<Block> decodeBlock(std::string_view text) {
    std::string_view header;
    while (!beginsWithIgnoreCase(header, kBegin)) {
        if (text.empty()) return std::nullopt;
        header = takeLine(text);
    }
    header = trimmedLeft(header.substr(kBegin.size()), kBlanks);
    if (!startsWithMode(header)) return std::nullopt;

    Block block;
    block.mode = zeroPadded(static_cast<uint32_t>(vnParseOctal(header)), 1, 8);
    block.filename = trimmedLeft(header.substr(firstWord(header).size()), kBlanks);
    decodeLines(text, block.data);
    return block;
}

std::optional<Block> decode(std::string_view text, bool needsHeader) {
    // Without needsHeader, only a "begin " at the very start counts as a header; otherwise the
    // first line is already data.
    if (needsHeader || beginsWithIgnoreCase(text, kBegin)) {
        auto block = decodeBlock(text);
        if (block && block->filename.empty()) block.reset();
        return block;
    }
    Block block;
    decodeLines(text, block.data);
    return block;
}

std::vector<Block> decodeAllBlocks(std::string_view text) {
    std::vector<Block> blocks;
    for (size_t at = text.find(kBegin); at != std::string_view::npos;) {
        if (!startsWithMode(text.substr(at + kBegin.size()))) {
            at = text.find(kBegin, at + kBegin.size());
            continue;
        }
        // A block stops where the next may begin, so that no line is read twice.
        const size_t next = text.find(kBegin, text.find('\n', at));
        // The search for the next block starts at the line's end, so a file name that contains
        // "begin " opens no second block.
        if (auto block = decodeBlock(text.substr(0, next).substr(at))) blocks.push_back(std::move(*block));
        at = next;
    }
    return blocks;
}

}  // namespace vantrel::Uu
