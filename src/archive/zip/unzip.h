// Extracting a selection of an archive's entries.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

class LogBase;
class ProgressMonitor;
class ZipSystem;

struct UnzipOptions {
    std::string_view directory;               ///< the current one when blank
    std::optional<std::string_view> pattern;  ///< a whole name, in which '*' stands for any run of characters
    bool onlyNewer = false;
    bool ignoreDirectories = false;
};

/// The number of files written. Nothing when an entry failed; the others have been extracted all the same.
std::optional<int> unzipEntries(ZipSystem& model, const UnzipOptions& options, ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
