// Extracting an entry of an opened archive into a directory.
#include <cerrno>

#include "archive/zip/mapped_entry.h"
#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/paths.h"
#include "fs/temp_file.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

/// The file that an entry is extracted into. Without commit(), a new file is gone and an existing one is as it was.
class TargetFile {
public:
    explicit TargetFile(const std::string& path) : path_(path) {}
    ~TargetFile() {
        LogNull quiet;
        if (incomplete_) FileSys::deleteFile(path_, quiet);
    }

    bool open(LogBase& log) {
        LogNull quiet;
        const auto existing = FileSys::getFileStatus(path_, quiet);
        if (existing && existing->kind == FileKind::other)
            return log.fail("A device or a pipe is in the file's place.");
        if (!existing || !existing->isRegular()) {
            incomplete_ = created_.createFile(path_, log);
            denied_ = created_.openError().isDenied();
            return incomplete_;
        }
        // A rename would replace even a file that is in use, or that this user may not write.
        VantrelHandle probe;
        const bool writable = probe.openForAppend(path_, log, FileSharing::exclusive);
        denied_ = probe.openError().isDenied();
        return writable && replacement_.open(path_, log);
    }

    bool isNew() const { return !created_.path().empty(); }
    bool denied() const { return denied_; }
    _vnOutput& output() { return created_.isOpen() ? created_ : replacement_; }

    bool commit(int64_t time, LogBase& log) {
        if (created_.isOpen()) {
            created_.setFileTime(time, log);
            incomplete_ = !created_.closeOutputFile(log);
            return !incomplete_;
        }
        if (!replacement_.commit(log)) return false;
        FileSys::setFileTime(path_, time, log);
        return true;
    }

private:
    const std::string& path_;
    OutputFile created_;
    ReplacementFile replacement_;
    bool incomplete_ = false;  ///< a file was created that must not stay
    bool denied_ = false;
};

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
    TargetFile file(path);
    if (!file.open(log)) {
        if (isToleratedFailure(path, file.denied(), log)) return true;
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
