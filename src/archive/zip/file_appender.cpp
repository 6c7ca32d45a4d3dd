#include "archive/zip/file_appender.h"

#include "archive/zip/new_entries.h"
#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "fs/file_info.h"
#include "fs/file_list.h"
#include "fs/paths.h"
#include "platform/system_info.h"

namespace vantrel {

ZipFileAppender::Resolved ZipFileAppender::resolve(std::string_view path) const {
    Resolved resolved;
    resolved.fullPath = getFullPathname(FileSys::resolvePath(getFullPathname(selection_.appendFromDir), path));
    if (log_.verbose()) log_.LogData("fullFilePath", resolved.fullPath);
    const auto inzipBaseOfAbsolute = [&] {
        if (!options_.saveExtraPath) return model_.pathPrefix;
        return model_.discardPaths ? std::string() : FileSys::stripPathRoot(resolved.baseDir);
    };

    if (!containsChar(path, '*')) {
        if (log_.verbose()) log_.LogInfo("Is this a directory?");
        if (FileSys::isDirectory(resolved.fullPath)) {
            if (log_.verbose()) log_.LogInfo("This is a directory...");
            resolved.baseDir = resolved.fullPath;
            resolved.inzipBase = inzipBaseOfAbsolute();
            resolved.filenamePart = "*";
            return resolved;
        }
        if (log_.verbose()) log_.LogInfo("Checking file existence...");
        resolved.isSpecificFile = FileSys::fileExists(resolved.fullPath);
        resolved.notFound = !resolved.isSpecificFile;
    }
    resolved.filenamePart = getFilenamePart(path);
    resolved.baseDir = FileSys::removeFilenamePart(resolved.fullPath);
    resolved.inzipBase = FileSys::isAbsolutePath(path) ? inzipBaseOfAbsolute() : inzipBaseOfRelative(path);
    return resolved;
}

std::string ZipFileAppender::inzipBaseOfRelative(std::string_view path) const {
    const std::string prefix = FileSys::stripPathRoot(model_.pathPrefix);
    return FileSys::removeFilenamePart(model_.discardPaths ? prefix : FileSys::resolveRelativePath(prefix, path));
}

void ZipFileAppender::logResolved(const Resolved& resolved) const {
    log_.LogData("AppendFromDir", selection_.appendFromDir);
    log_.LogData("PathPrefix", model_.pathPrefix);
    log_.LogData("BaseDir", resolved.baseDir);
    log_.LogData("InzipBase", resolved.inzipBase);
    log_.LogData("FilenamePart", resolved.filenamePart);
    log_.LogDataLong("IsSpecificFile", int{resolved.isSpecificFile});
}

void ZipFileAppender::logWalkOptions() const {
    log_.LogDataLong("recurse", int{options_.recurse});
    log_.LogDataLong("saveExtraPath", int{options_.saveExtraPath});
    log_.LogDataLong("archiveOnly", int{options_.archiveOnly});
    log_.LogDataLong("includeHidden", int{options_.includeHidden});
    log_.LogDataLong("includeSystem", int{options_.includeSystem});
    log_.LogDataLong("ignoreAccessDenied", int{model_.ignoreAccessDenied});
}

void ZipFileAppender::logExclusions() const {
    if (selection_.exclusions.empty()) return log_.LogInfo("No exclusion patterns.");
    LogContextExitor context(log_, "Exclusions");
    for (const std::string& pattern : selection_.exclusions) log_.LogData("exclusionPattern", pattern);
}

bool ZipFileAppender::isExcluded(std::string_view relativePath) const {
    for (const std::string& pattern : selection_.exclusions) {
        if (!vnMatchesWildcard(relativePath, pattern, false)) continue;
        if (log_.verbose()) {
            LogContextExitor context(log_, "excluded");
            log_.LogData("filename", relativePath);
            log_.LogData("excludePattern", pattern);
        }
        return true;
    }
    return false;
}

bool ZipFileAppender::appendFileEx(std::string_view pattern) {
    const Resolved resolved = resolve(pattern);
    if (log_.verbose()) log_.LogDataLong("isSingleFile", int{resolved.isSpecificFile});
    if (resolved.isSpecificFile) return appendOneFileOrDir(pattern);
    log_.LogData("FilePattern", pattern);
    logResolved(resolved);
    logWalkOptions();
    if (resolved.notFound) return log_.fail("File or directory not found.");
    return appendWalk(resolved);
}

bool ZipFileAppender::appendWalk(const Resolved& resolved) {
    _vnFileList2 walk;
    walk.baseDir = resolved.baseDir;
    walk.filePattern = resolved.filenamePart;
    walk.excludedDirs = selection_.excludedDirs;
    walk.recurse = options_.recurse;
    walk.includeHidden = options_.includeHidden;
    walk.ignoreAccessDenied = model_.ignoreAccessDenied;
    if (!walk.addFiles({}, progress_, log_)) return log_.fail("Failed to add files.");

    logExclusions();
    const size_t addedBefore = numAdded_;
    for (const FileListEntry& item : walk.entries()) {
        if (appendItem(item, resolved.inzipBase)) continue;
        log_.LogError("Aborted by application callback.");
        break;
    }
    log_.LogDataLong("numAdded", numAdded_ - addedBefore);
    return true;
}

/// False when the application asks to stop.
bool ZipFileAppender::appendItem(const FileListEntry& item, std::string_view inzipBase) {
    const FileStatus& status = item.status;
    // Reading a pipe or a device might never end.
    const bool storable = status.isDirectory() ? !model_.discardPaths : status.isRegular();
    if (!storable || isExcluded(item.relativePath)) return true;
    ProgressEvent& events = progress_.events();
    if (status.isDirectory() ? events.ZipDirToBeAdded(item.fullPath)
                             : events.ZipToBeAdded(item.fullPath, status.size)) {
        return true;
    }
    const std::string& nameBelowBase = model_.discardPaths ? item.fileName : item.relativePath;
    model_.addEntry<ZipEntryFile>(FileSys::resolveRelativePath(inzipBase, nameBelowBase), item.fullPath, status);
    ++numAdded_;
    return status.isDirectory() || reportAdded(item.fullPath, status.size);
}

bool ZipFileAppender::reportAdded(std::string_view path, uint64_t size) {
    const bool stop = progress_.events().ZipFileAdded(path, size);
    progress_.progressInfo("fileAdded", path);
    return !stop;
}

bool ZipFileAppender::appendOneFileOrDir(std::string_view path) {
    const Resolved resolved = resolve(path);
    log_.LogData("FileNameOrDir", path);
    log_.LogData("FullFilePath", resolved.fullPath);
    logResolved(resolved);
    if (resolved.notFound) {
        log_.LogData("currentWorkingDirectory", currentDirectory());
        return log_.fail("File or directory not found.");
    }
    std::string lastPart = resolved.filenamePart;
    removeCharOccurances(lastPart, '*');
    const std::string name = FileSys::combineDirAndFilename(resolved.inzipBase, lastPart);
    if (resolved.isSpecificFile) return appendOneFile(name, resolved.fullPath);
    log_.LogInfo("Appending directory...");
    model_.addEntry<ZipEntryFile>(name);
    ++numAdded_;
    return true;
}

bool ZipFileAppender::appendOneFile(std::string_view name, const std::string& path) {
    const bool readable = vnFileInfo().loadFileInfo(path, log_);
    const auto status = readable ? FileSys::getFileStatus(path, log_) : std::nullopt;
    if (!status) return log_.fail("Failed to get zip entry file info.");
    progress_.events().ZipToBeAdded(path, status->size);
    model_.addEntry<ZipEntryFile>(name, path, *status);
    ++numAdded_;
    reportAdded(path, status->size);
    return true;
}

}  // namespace vantrel
