#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

class LogBase;

/// Replaces a text everywhere in a file, byte for byte in the file's encoding, and gives the number of replacements.
/// A byte-order mark of UTF-16 overrides `charset`. After a failure the file is as it was.
std::optional<size_t> replaceStringsInFile(std::string_view path, std::string_view charset, std::string_view existing,
                                           std::string_view replacement, LogBase& log);

}  // namespace vantrel
