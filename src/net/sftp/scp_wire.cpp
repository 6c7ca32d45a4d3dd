/*
 * Formats and parses the lines that the two ends of an SCP copy exchange, and quotes remote paths
 * for a shell command. Both parsers fill the same ScpFileInfo but set only their own fields: a T
 * line gives the times, a C or D line the kind, permissions, size and name. Names go into lines
 * unchanged, so isSendableScpName has to be asked beforehand.
 */
#include "net/sftp/scp_wire.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "core/log_base.h"

namespace vantrel {

namespace {

std::string octal4(uint32_t permissions) {
    char digits[8];
    // The mask drops the file type bits and keeps the text at four digits: 0100644 becomes "0644".
    std::snprintf(digits, sizeof digits, "%04o", permissions & 0777);
    return digits;
}

bool isPlainPathChar(unsigned char c) {
    if (std::isalnum(c) || c == ' ') return true;
    return std::string_view("/._-+,:@=~*").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string scpTimeLine(int64_t modified, int64_t accessed) {
    return "T" + std::to_string(static_cast<uint32_t>(modified)) + " 0 " +
           std::to_string(static_cast<uint32_t>(accessed)) + " 0\n";
}

std::string scpFileLine(uint32_t permissions, int64_t size, std::string_view name) {
    return "C" + octal4(permissions) + " " + std::to_string(size) + " " + std::string(name) + "\n";
}

std::string scpDirLine(uint32_t permissions, std::string_view name) {
    return "D" + octal4(permissions) + " 0 " + std::string(name) + "\n";
}

bool parseScpFileLine(std::string_view line, ScpFileInfo& info, LogBase& log) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.empty() || (line[0] != 'C' && line[0] != 'D')) return log.fail("Unrecognized response");
    info.isDirectory = line[0] == 'D';
    uint32_t permissions = 0;
    size_t at = 1;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '7'; ++at)
        permissions = permissions * 8 + (line[at] - '0');
    info.permissions = permissions & 07777;
    // Only the first two spaces separate fields, so a name keeps its own: "C0644 12 a b" gives
    // size 12 and name "a b".
    const size_t first = line.find(' ');
    if (first == std::string_view::npos) return log.fail("Error parsing response line (1)");
    const size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return log.fail("Error parsing response line (2)");
    const std::string_view sizeText = line.substr(first + 1, second - first - 1);
    if (sizeText.empty() || sizeText.size() > 19) return log.fail("Invalid size in SCP message.");
    int64_t size = 0;
    // The bound is tested before the multiplication, so `size` cannot overflow:
    // 9223372036854775807 passes, and the same number ending in 8 fails.
    for (const char c : sizeText) {
        // Nineteen digits may still be beyond the largest size.
        if (c < '0' || c > '9' || size > (INT64_MAX - (c - '0')) / 10) return log.fail("Invalid size in SCP message.");
        size = size * 10 + (c - '0');
    }
    info.size = size;
    info.name = line.substr(second + 1);
    return true;
}

bool parseScpTimeLine(std::string_view line, ScpFileInfo& info) {
    unsigned long modified = 0, accessed = 0;
    int ignored1 = 0, ignored2 = 0;
    const std::string text(line);
    // All four numbers must be there; the two microsecond fields are read only to check the form.
    if (std::sscanf(text.c_str(), "T%lu %d %lu %d", &modified, &ignored1, &accessed, &ignored2) != 4) return false;
    info.modified = static_cast<int64_t>(static_cast<uint32_t>(modified));
    info.accessed = static_cast<int64_t>(static_cast<uint32_t>(accessed));
    info.hasTimes = true;
    return true;
}

bool isSendableScpName(std::string_view name) {
    return name.find('\n') == std::string_view::npos;
}

std::string shellQuotedPath(std::string_view path) {
    std::string word(path);
    if (word.starts_with('-')) word.insert(0, "./");
    bool plain = true;
    for (const char c : word) plain = plain && isPlainPathChar(static_cast<unsigned char>(c));
    if (plain) return word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
    std::string quoted = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // added and the quoting opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace vantrel
