#pragma once

// Deleting many files at once. Links are removed, never followed.

#include <string_view>

namespace vantrel {

class LogBase;

namespace FileSys {

/// Deletes a directory with everything below it, going on after a failure; true when all of it is gone.
bool deleteTree(std::string_view directory, LogBase& log);

/// Deletes, or with `logOnly` only logs, every file of the directory that a pattern ending in "*.*" names.
void deleteMatchingFiles(std::string_view pattern, bool logOnly, LogBase& log);

}  // namespace FileSys
}  // namespace vantrel
