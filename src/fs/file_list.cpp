#include "fs/file_list.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "fs/file_sys.h"
#include "fs/find_file.h"
#include "fs/paths.h"
#include "platform/caller_path.h"
#include "platform/clock.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

std::string_view extensionOf(std::string_view name) {
    return name.substr(std::min(name.rfind('.'), name.size()));
}

std::string_view namePatternOf(std::string_view pattern) {
    if (pattern.empty()) return "*.*";
    return pattern.substr(std::min(pattern.find_first_not_of("/\\"), pattern.size()));
}

std::vector<std::string> sortedPaths(std::string_view directory, std::string_view pattern, bool directories,
                                     const FileMatchingSpec& spec, LogBase& log) {
    std::vector<std::string> paths;
    const std::string base = nativePath(directory);
    _vnFindFile finder;
    if (LogNull quiet; !finder.openDir(base, log.verbose() ? log : quiet)) return paths;
    while (finder.findNext()) {
        const std::string_view name = finder.getFileName();
        if (finder.isDirectory() != directories || !matchesSearchPattern(name, namePatternOf(pattern))) continue;
        if (!(directories ? spec.skipDirectory(name) : spec.skipFile(name))) paths.push_back(joinPath(base, name));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

/// One run of addFiles.
class _vnFileList2::Walk {
public:
    Walk(_vnFileList2& list, const FileMatchingSpec& spec, ProgressMonitor& progress, LogBase& log)
        : list_(list), spec_(spec), progress_(progress), log_(log), pattern_(namePatternOf(list.filePattern)) {
        base_ = list.baseDir.empty() ? currentDirectory() : nativePath(list.baseDir);
        if (extensionOf(pattern_).find_first_of("*?") == std::string_view::npos) extension_ = extensionOf(pattern_);
    }

    bool run() {
        LogContextExitor context(log_, "addDirNonRecursive");
        pending_.push(base_);
        while (const std::optional<std::string> directory = pending_.pop()) {
            LogNull quiet;
            if (!finder_.openDir(*directory, list_.recurse ? log_ : quiet)) {
                if (!mayPassOver(*directory)) return false;
            } else if (pending_.enter(finder_) && !listDirectory(*directory)) {
                return false;
            }
        }
        return true;
    }

private:
    bool mayPassOver(const std::string& directory) {
        if (!list_.recurse || (list_.ignoreAccessDenied && finder_.openError().isDenied())) return true;
        log_.LogError("FindFirst on sub-directory failed.");
        log_.LogData("dir", joinPath(directory, "*"));
        log_.LogData("winError", finder_.openError().text());
        return false;
    }

    bool listDirectory(const std::string& directory) {
        std::vector<FileListEntry> subdirectories;
        while (finder_.findNext()) {
            if (progress_.abortCheck(log_)) return log_.fail("Aborted by application callback.");
            const std::string_view name = finder_.getFileName();
            if (!finder_.isDirectory()) {
                const bool wanted = !list_.directoriesOnly && matchesSearchPattern(name, pattern_);
                if (wanted && !spec_.skipFile(name)) addFindEntry(directory, list_.entries_);
            } else if (!isExcludedDir(name)) {
                const bool wanted = list_.recurse || (list_.directoriesOnly && matchesSearchPattern(name, pattern_));
                if (wanted) addFindEntry(directory, subdirectories);
                if (list_.recurse) pending_.push(joinPath(directory, name), finder_.isLink());
            }
        }
        std::move(subdirectories.begin(), subdirectories.end(), std::back_inserter(list_.entries_));
        return true;
    }

    bool isExcludedDir(std::string_view name) const {
        const auto isNamed = [name](const std::string& excluded) { return equalsIgnoreCaseUtf8(name, excluded); };
        return spec_.skipDirectory(name) || std::any_of(list_.excludedDirs.begin(), list_.excludedDirs.end(), isNamed);
    }

    void addFindEntry(const std::string& directory, std::vector<FileListEntry>& entries) const {
        const std::string_view name = finder_.getFileName();
        if (extension_.size() > 1 && !equalsIgnoreCaseUtf8(extensionOf(name), extension_)) return;
        const uint32_t attributes = FileAttributes::of(name, finder_.status());
        if (!list_.includeHidden && (attributes & FileAttributes::kHidden) != 0) return;
        const std::string fullPath = joinPath(directory, name);
        const std::string_view relative =
            list_.baseDir.empty() ? std::string_view(fullPath) : withoutBaseDir(fullPath, base_);
        entries.push_back({fullPath, std::string(name), std::string(relative), attributes, finder_.status()});
    }

    _vnFileList2& list_;
    const FileMatchingSpec& spec_;
    ProgressMonitor& progress_;
    LogBase& log_;
    std::string_view pattern_;
    std::string_view extension_;
    std::string base_;
    DirectoryQueue pending_;
    _vnFindFile finder_;
};

bool _vnFileList2::addFiles(const FileMatchingSpec& spec, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "addFilesMax");
    return Walk(*this, spec, progress, log).run();
}

std::vector<std::string> getFilesInDirectory(std::string_view directory, std::string_view pattern,
                                             const FileMatchingSpec& spec, LogBase& log) {
    LogContextExitor context(log, "getFilesInDirectory");
    return sortedPaths(directory, pattern, false, spec, log);
}

std::vector<std::string> getDirsInDirectory(std::string_view directory, std::string_view pattern,
                                            const FileMatchingSpec& spec, LogBase& log) {
    LogContextExitor context(log, "getDirsInDirectory");
    return sortedPaths(directory, pattern, true, spec, log);
}

std::optional<DirTreeSize> calcDirTreeSize(std::string_view directory, bool recurse, const FileMatchingSpec& spec,
                                           const KeepGoing& keepGoing, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "treeSize");
    const uint64_t startTick = tickCountMs();
    DirTreeSize size;
    DirectoryQueue pending;
    _vnFindFile finder;
    pending.push(nativePath(trimmed(directory)));
    while (const std::optional<std::string> current = pending.pop()) {
        if (LogNull quiet; !finder.openDir(*current, quiet) || !pending.enter(finder)) continue;
        while (finder.findNext()) {
            const std::string_view name = finder.getFileName();
            if (!finder.isDirectory() && !spec.skipFile(name)) {
                ++size.fileCount;
                size.totalBytes += finder.status().size;
            } else if (finder.isDirectory() && recurse && !spec.skipDirectory(name)) {
                ++size.directoryCount;
                pending.push(joinPath(*current, name), finder.isLink());
            }
        }
        if (progress.abortCheck(log) || (keepGoing && !keepGoing(log))) return std::nullopt;
    }
    log.LogElapsedMs("treeSize", startTick);
    return size;
}

}  // namespace vantrel
