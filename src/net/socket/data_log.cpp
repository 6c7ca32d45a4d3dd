/*
 * Keeps named runs of bytes in the order they were added and renders them as text on request.
 * Adding, clearing and rendering take the same mutex, so a log shows whole entries only. The two
 * static renderers use no shared state and can be called without a DataLog.
 */
#include "net/socket/data_log.h"

#include "core/ascii.h"
#include "core/hex.h"

namespace vantrel {
namespace {

constexpr size_t kSessionLogWidth = 80;
constexpr std::string_view kLineBreak = "\r\n\t";

void appendEscapedByte(uint8_t byte, std::string& out) {
    using namespace std::string_view_literals;
    // The two strings run in parallel: a line feed is found at index 4, and letter 4 is 'n'. The
    // sv suffix keeps the zero byte at the end, which a plain literal would lose.
    constexpr std::string_view kEscaped = "\\?'\"\n\r\v\b\f\a\0"sv;
    constexpr std::string_view kLetters = "\\?'\"nrvbfa0";
    const char c = static_cast<char>(byte);
    if (const size_t index = kEscaped.find(c); index != std::string_view::npos) {
        out += '\\';
        out += kLetters[index];
    } else if (byte > ' ' && byte <= '~') {
        // A blank is outside this range and comes out as \x20, so it stays visible.
        out += c;
    } else {
        out += "\\x";
        appendHexByte(out, byte);
    }
}

}  // namespace

void DataLog::addEntry(std::string_view name, ByteView bytes) {
    if (bytes.empty()) return;
    const std::lock_guard lock(mutex_);
    entries_.push_back({std::string(name), DataBuffer(bytes)});
}

void DataLog::clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

std::string DataLog::getSessionLog(std::string_view encoding) const {
    const auto render = equalsIgnoreCase(encoding, "hex") ? appendHexDump : appendEscaped;
    const std::lock_guard lock(mutex_);
    std::string text;
    for (const Entry& entry : entries_) {
        text.append("\r\n").append(entry.name).append(": ");
        render(entry.bytes, kSessionLogWidth, text);
    }
    return text.append("\r\n");
}

void DataLog::appendEscaped(ByteView bytes, size_t width, std::string& out) {
    size_t lineStart = out.size();
    for (const uint8_t byte : bytes) {
        appendEscapedByte(byte, out);
        // Columns are counted in output characters, and the break comes after a whole escape. With
        // a width of 80, a four-character escape begun at column 79 makes a line of 83.
        if (byte == '\n' || out.size() - lineStart >= width) lineStart = out.append(kLineBreak).size();
    }
}

void DataLog::appendHexDump(ByteView bytes, size_t width, std::string& out) {
    size_t lineStart = out.size();
    for (const uint8_t byte : bytes) {
        appendHexByte(out, byte);
        if (out.size() - lineStart >= width) lineStart = out.append(kLineBreak).size();
    }
}

}  // namespace vantrel
