#pragma once

// Creates every missing level of a directory path.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;

namespace DirAutoCreate {

/// `created`, when given, receives the directories that the call made, parents first.
[[nodiscard]] bool ensureDir(std::string_view path, LogBase& log, std::vector<std::string>* created = nullptr);

/// The same for the directory part of a file's path.
[[nodiscard]] bool ensureFile(std::string_view filePath, LogBase& log, std::vector<std::string>* created = nullptr);

}  // namespace DirAutoCreate
}  // namespace vantrel
