#pragma once

// Collecting the files of a directory or a tree that match a pattern and a filter.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_matching.h"
#include "platform/file_status.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;

struct FileListEntry {
    std::string fullPath;
    std::string fileName;
    std::string relativePath;  ///< below the base directory; the full path when none was given
    uint32_t attributes = 0;
    FileStatus status;  ///< of a link's target; its kind tells devices and pipes from files
};

/// Lists breadth-first, each directory's files before its subdirectories. With `recurse` a subdirectory is an entry
/// too; one that is merely hidden or lacks the pattern's extension is walked without being listed.
class _vnFileList2 {
public:
    /// Appends to entries(). False after an abort, and with `recurse` for a directory that cannot be read.
    [[nodiscard]] bool addFiles(const FileMatchingSpec& spec, ProgressMonitor& progress, LogBase& log);

    const std::vector<FileListEntry>& entries() const { return entries_; }
    void clearList() { entries_.clear(); }

    std::string baseDir;                    ///< the current directory when empty
    std::string filePattern;                ///< see matchesSearchPattern; everything when empty
    std::vector<std::string> excludedDirs;  ///< bare names, in any case
    bool recurse = false;
    bool directoriesOnly = false;
    bool includeHidden = true;
    bool ignoreAccessDenied = false;

private:
    class Walk;

    std::vector<FileListEntry> entries_;
};

/// The sorted full paths of the files directly in a directory; none when it cannot be read.
std::vector<std::string> getFilesInDirectory(std::string_view directory, std::string_view pattern,
                                             const FileMatchingSpec& spec, LogBase& log);
std::vector<std::string> getDirsInDirectory(std::string_view directory, std::string_view pattern,
                                            const FileMatchingSpec& spec, LogBase& log);

struct DirTreeSize {
    uint64_t totalBytes = 0;
    size_t fileCount = 0;
    size_t directoryCount = 0;
};

/// Asked after each directory, for instance to keep a connection alive; false stops the count.
using KeepGoing = std::function<bool(LogBase&)>;

/// Nothing after an abort or when `keepGoing`, which may be empty, said stop.
std::optional<DirTreeSize> calcDirTreeSize(std::string_view directory, bool recurse, const FileMatchingSpec& spec,
                                           const KeepGoing& keepGoing, ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
