// Text files in a charset that the caller names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class _vnStringTable;
class LogBase;

/// Replaces the text, as setFromDbCharsetName does. A name that ends in "-verify" has the bytes checked first.
[[nodiscard]] bool loadFileCharset(std::string& text, std::string_view path, std::string_view charset, LogBase& log);

// Characters that the charset lacks are dropped. A charset without a converter fails and leaves the file alone.

/// The bytes that saveToFile writes. An unknown name means UTF-8.
std::optional<DataBuffer> textAsFileBytes(std::string_view text, std::string_view charset, bool withPreamble,
                                          LogBase& log);
[[nodiscard]] bool saveToFile(std::string_view text, std::string_view path, std::string_view charset, bool withPreamble,
                              LogBase& log);
/// Without a byte-order mark. An unknown name means ANSI.
[[nodiscard]] bool saveToFileInCharset(std::string_view text, std::string_view path, std::string_view charset,
                                       LogBase& log);
/// Leaves a file that already holds the bytes untouched. Here a character that the charset lacks is a failure.
[[nodiscard]] bool saveToFileIfModified(std::string_view text, std::string_view path, std::string_view charset,
                                        bool withPreamble, LogBase& log);

/// Appends the lines of a file. One of `maxLineLength` bytes or more, counting its ending, becomes several entries,
/// cut between characters. An unknown charset name is an error.
[[nodiscard]] bool appendFromFile(_vnStringTable& table, size_t maxLineLength, std::string_view charset,
                                  std::string_view path, LogBase& log);
/// Writes each entry and CRLF, without a byte-order mark. An unknown charset name is an error.
[[nodiscard]] bool saveStToFile(const _vnStringTable& table, std::string_view charset, std::string_view path,
                                LogBase& log);

/// Logs why and gives false when text cannot be converted between the code pages.
[[nodiscard]] bool checkCanConvert(int from, int to, LogBase& log);

}  // namespace vantrel
