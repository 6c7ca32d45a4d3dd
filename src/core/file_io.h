// Files that are read or written in one piece. Paths are the caller's (see platform/caller_path.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;
class LogBase;

/// Replaces `out` with the whole file, which must be under 4 GiB. A failure leaves it empty.
[[nodiscard]] bool loadFileUtf8(std::string_view path, DataBuffer& out, LogBase& log);
/// Replaces `out` with up to `maxBytes` from `offset` on; false when that would be nothing.
[[nodiscard]] bool loadFileChunk(std::string_view path, uint64_t offset, size_t maxBytes, DataBuffer& out,
                                 LogBase& log);

/// Appends a text file. A byte-order mark is removed, and one of UTF-16 has the text converted to UTF-8.
[[nodiscard]] bool loadFromFile(std::string& text, std::string_view path, LogBase& log);
/// The same for a path that may be written as a file:/// URL.
std::optional<std::string> createFromFile(std::string_view pathOrUrl, LogBase& log);

/// For a file that begins with a header: a little-endian 32-bit length, which counts itself, and the header's bytes.
/// A file too small for the length loads as empty.
[[nodiscard]] bool loadFileHeader(std::string_view path, size_t maxHeader, DataBuffer& header, LogBase& log);
[[nodiscard]] bool loadFileAfterHeader(std::string_view path, size_t maxHeader, DataBuffer& header, DataBuffer& content,
                                       LogBase& log);

/// Creates or truncates the file.
[[nodiscard]] bool writeFileUtf8(std::string_view path, ByteView bytes, LogBase& log);
/// The same for a private key: only its owner may read a new file.
[[nodiscard]] bool writeSecretFile(std::string_view path, ByteView bytes, LogBase& log);
/// Leaves a file that already holds these bytes untouched.
[[nodiscard]] bool saveToFileIfModified(std::string_view path, ByteView bytes, LogBase& log);
/// Appends the line and a line feed. A log has nobody to report to, so a failure is ignored.
void appendLogLine(std::string_view path, std::string_view line);

}  // namespace vantrel
