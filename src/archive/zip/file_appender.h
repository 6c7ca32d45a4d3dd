// Adding local files and directories to an archive. Their content is read when the archive is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;
class ProgressMonitor;
class ZipSystem;
struct FileListEntry;

/// Where files are looked for, and which of those in a walk are left out.
struct ZipFileSelection {
    std::string appendFromDir = ".";
    std::vector<std::string> exclusions;    ///< patterns for paths below the walked directory
    std::vector<std::string> excludedDirs;  ///< bare names
};

struct ZipAppendOptions {
    bool recurse = false;
    bool saveExtraPath = false;  ///< the names of an absolute path keep its directories
    bool archiveOnly = false;    ///< every local file counts as marked for archiving
    bool includeHidden = true;
    bool includeSystem = true;  ///< no local file counts as a system file
};

class ZipFileAppender {
public:
    ZipFileAppender(ZipSystem& model, const ZipFileSelection& selection, const ZipAppendOptions& options,
                    ProgressMonitor& progress, LogBase& log)
        : model_(model), selection_(selection), options_(options), progress_(progress), log_(log) {}

    /// Adds a file, the content of a directory, or the files that match a pattern with '*'.
    [[nodiscard]] bool appendFileEx(std::string_view pattern);
    /// Adds one entry, also for a directory.
    [[nodiscard]] bool appendOneFileOrDir(std::string_view path);

    size_t numAdded() const { return numAdded_; }

private:
    /// What a path or a pattern stands for.
    struct Resolved {
        std::string fullPath;
        std::string baseDir;       ///< the directory to walk
        std::string inzipBase;     ///< the directory inside the archive
        std::string filenamePart;  ///< "*" for a directory
        bool isSpecificFile = false;
        bool notFound = false;
    };

    Resolved resolve(std::string_view path) const;
    std::string inzipBaseOfRelative(std::string_view path) const;
    void logResolved(const Resolved& resolved) const;
    void logWalkOptions() const;
    void logExclusions() const;
    bool isExcluded(std::string_view relativePath) const;
    bool appendWalk(const Resolved& resolved);
    bool appendItem(const FileListEntry& item, std::string_view inzipBase);
    bool appendOneFile(std::string_view name, const std::string& path);
    bool reportAdded(std::string_view path, uint64_t size);

    ZipSystem& model_;
    const ZipFileSelection& selection_;
    const ZipAppendOptions options_;
    ProgressMonitor& progress_;
    LogBase& log_;
    size_t numAdded_ = 0;
};

}  // namespace vantrel
