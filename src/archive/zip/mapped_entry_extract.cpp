// Extracting an entry of an opened archive into a directory.
#include <cerrno>

#include "archive/extracted_file.h"
#include "archive/zip/mapped_entry.h"
#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/paths.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

bool ensureDirectory(std::string path, ZipExtraction& run, LogBase& log) {
    if (path == run.lastDirectory) return true;
    // The trailing separator keeps a blank at the end of the name from being trimmed.
    if (DirAutoCreate::ensureDir(joinPath(path, ""), log)) {
        run.lastDirectory = std::move(path);
        return true;
    }
    if (path.ends_with('/')) path.pop_back();
    if (run.failedDirectories.insert(path).second) log.LogData("UnzipFailedDir", path);
    return false;
}

}  // namespace

bool ZipEntryMapped::isNewerThanTarget(const ZipExtraction& run) {
    LogNull quiet;
    const auto path = targetPath(run, quiet);
    const auto status = path ? FileSys::getFileStatus(*path, quiet) : std::nullopt;
    return !status || getDefaultLastModTime().toUnixTime64() > status->modified;
}

bool ZipEntryMapped::inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "inflateMappedEntry");
    if (!loadCentralDirInfo(log)) return false;
    if (isDirectory() && run.noPath) return true;
    const auto path = targetPath(run, log);
    if (!path) return false;
    if (isDirectory()) return extractDirectory(*path, run, log);
    return ensureDirectory(FileSys::removeFilenamePart(*path), run, log) && extractFile(*path, run, progress, log);
}

bool ZipEntryMapped::extractDirectory(const std::string& path, ZipExtraction& run, LogBase& log) {
    if (!ensureDirectory(path, run, log)) return false;
    LogNull quiet;
    FileSys::setFileTime(path, getLastModTime().toUnixTime64(), quiet);
    return true;
}

bool ZipEntryMapped::extractFile(const std::string& path, ZipExtraction& run, ProgressMonitor& progress, LogBase& log) {
    ExtractedFile file(path);
    if (!file.open(log)) {
        if (isToleratedFailure(path, file.openError().isDenied(), log)) return true;
        log.LogData("UnzipFailedFilename", path);
        progress.consumeProgressNoAbort(static_cast<int64_t>(getUncompressedSize()), log);
        return false;
    }
    const auto inflate = [&] {
        LogContextExitor context(log, "inflateToOutput2");
        return inflateToOutput(file.output(), progress, log);
    };
    if (!inflate() || !file.commit(getLastModTime().toUnixTime64(), log)) {
        log.LogError("Unzip failed");
        log.LogData("path", path);
        return false;
    }
    ++run.count;
    // Only read-only can be applied, and a new file is writable already.
    if (file.isNew() && (getFileAttributes() & FileAttributes::kReadOnly) == 0) return true;
    return applyAttributes(path, run.clearReadOnly, log);
}

bool ZipEntryMapped::isToleratedFailure(const std::string& path, bool denied, LogBase& log) {
    if (getUncompressedSize() == 0) {
        log.LogInfo("Ignoring error because file size is zero.");
        return true;
    }
    return path.ends_with("Thumbs.db") || (denied && model_.ignoreAccessDenied);
}

bool ZipEntryMapped::applyAttributes(const std::string& path, bool clearReadOnly, LogBase& log) {
    const uint32_t attributes = getFileAttributes() & 0xFF;
    if (attributes == FileAttributes::kArchive) return true;
    if (FileSys::setFileAttributes(path, clearReadOnly ? attributes & ~FileAttributes::kReadOnly : attributes)) {
        return true;
    }
    const std::string reason = systemErrorText(errno);
    log.LogError("Failed to set file attributes");
    log.LogError("SetFileAttributes: " + reason);
    log.LogData("filename", path);
    return false;
}

}  // namespace vantrel
