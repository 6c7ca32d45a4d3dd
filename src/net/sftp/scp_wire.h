// The line protocol of the remote copy program: T, C, D and E messages, and the command lines that start it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// One file or directory in transit.
struct ScpFileInfo {
    bool isDirectory = false;
    bool isEnd = false;
    uint32_t permissions = 0644;
    int64_t modified = 0;  ///< Unix seconds
    int64_t accessed = 0;
    bool hasTimes = false;
    std::string name;
    int64_t size = 0;
    std::string relativePath;
};

std::string scpTimeLine(int64_t modified, int64_t accessed);
/// Only the low nine bits of the permissions are written.
std::string scpFileLine(uint32_t permissions, int64_t size, std::string_view name);
std::string scpDirLine(uint32_t permissions, std::string_view name);

/// Parses a C or D line (its LF may still be there). A negative size fails.
[[nodiscard]] bool parseScpFileLine(std::string_view line, ScpFileInfo& info, LogBase& log);
/// Parses "T<mtime> <usec> <atime> <usec>".
[[nodiscard]] bool parseScpTimeLine(std::string_view line, ScpFileInfo& info);

/// A name that may go into a C or D line: no line feed, which would end the line early.
bool isSendableScpName(std::string_view name);

/// A remote path as one word of a POSIX shell command. Plain paths go as written (in double quotes when they hold
/// a space); any other is single-quoted. A leading "-" gets "./" in front, so it is not read as an option.
std::string shellQuotedPath(std::string_view path);

}  // namespace vantrel
