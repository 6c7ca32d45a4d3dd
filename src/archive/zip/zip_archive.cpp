#include "archive/zip/zip_archive.h"

#include "archive/zip/zip_writer.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/utf.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/io/memory_data.h"
#include "fs/io/output_filters.h"
#include "fs/temp_file.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

/// Another archive object may be reading the file. It keeps its content if the file is deleted instead of emptied.
bool createTarget(OutputFile& file, const std::string& path, LogBase& log) {
    LogNull quiet;
    if (file.createFile(path, quiet)) return true;
    const bool onlyBeingRead =
        file.openError().code() == FileErrorCode::sharingViolation && VantrelHandle().openForRead(path, quiet);
    if (onlyBeingRead) FileSys::deleteFile(FileSys::getFinalPathName(path, quiet).value_or(path), log);
    return file.createFile(path, log) || log.fail("Failed to create output file.");
}

}  // namespace

void ZipArchive::clearZip() {
    openedPath_.clear();
    model_->clearZipSystem();
}

void ZipArchive::newZip(std::string_view path) {
    zip64Seen = false;
    clearZip();
    fileName = path;
}

bool ZipArchive::openZip(std::string_view path, LogBase& log, FileSharing sharing) {
    clearZip();
    return openFile(path, false, sharing, log);
}

bool ZipArchive::openAppending(std::string_view path, LogBase& log) {
    return openFile(path, true, FileSharing::shared, log);
}

bool ZipArchive::openFile(std::string_view path, bool append, FileSharing sharing, LogBase& log) {
    LogContextExitor context(log, "openZip");
    const uint64_t startTick = tickCountMs();
    zip64Seen = false;
    fileName = path;
    log.LogData("zipPath", fileName);
    log.LogDataLong("oemCodePage", model_->oemCodePage);
    MemoryData& image = model_->newArchiveImage(!append);
    if (!image.setFromFile(fileName, log, sharing) || !openFromMemData(image, log)) return false;
    openedPath_ = fileName;
    logOpened(startTick, log);
    return true;
}

bool ZipArchive::openFromMemory(ByteView bytes, LogBase& log) {
    const uint64_t startTick = tickCountMs();
    zip64Seen = false;
    if (bytes.empty()) return log.fail("Data length must be > 0");
    log.LogDataLong("oemCodePage", model_->oemCodePage);
    DataBuffer copy(bytes);
    clearZip();
    MemoryData& image = model_->newArchiveImage(true);
    image.setMemData(std::move(copy));
    if (!openFromMemData(image, log)) return false;
    logOpened(startTick, log);
    return true;
}

bool ZipArchive::reopen(FileSharing sharing, LogBase& log) {
    clearZip();
    MemoryData& image = model_->newArchiveImage(true);
    if (!image.setFromFile(fileName, log, sharing) || !openFromMemData(image, log)) return false;
    openedPath_ = fileName;
    return true;
}

bool ZipArchive::openFromMemData(MemoryData& image, LogBase& log) {
    LogContextExitor context(log, "openFromMemData");
    formatErrors = false;
    const auto records = getCentralDirLocations(image, log);
    if (!records) return log.fail("Failed to get central dir locations.");
    zip64Seen |= records->hasLocator;
    if (!records->comment.empty()) {
        comment = vnIsValidUtf8(records->comment) ? records->comment : ansiToUtf8(records->comment);
        log.LogData("comment", comment);
    }
    const size_t firstIndex = model_->entries().size();
    if (!loadCentralDirectory(records->directory, image, *model_, log)) return false;
    formatErrors = dropOverlappingEntries(*model_, firstIndex, log) > 0;
    return true;
}

void ZipArchive::logOpened(uint64_t startTick, LogBase& log) const {
    log.LogDataLong("timeToOpenMillisec", tickCountMs() - startTick);
    if (model_->encryption == ZipEncryption::none) return;
    log.LogDataLong("encryption", static_cast<int>(model_->encryption));
    log.LogDataLong("keyLength", model_->keyLength);
}

bool ZipArchive::decideZip64(LogBase& log) const {
    const bool force = zip64Seen || log.hasUncommonOption("ForceZip64");
    log.LogDataLong("forceZip64", int{force});
    return force;
}

ZipArchive::Written ZipArchive::writeTo(const ZipWriteJob& job) {
    job.progress.events().ZipWriteBegin();
    job.progress.progressInfo("writeZipBegin", "writeZipBegin");
    ZipWriter writer(*model_, job);
    const bool written = writer.writeArchive(comment);
    job.progress.events().ZipWriteEnd();
    job.progress.progressInfo("writeZipEnd", "writeZipEnd");
    if (!written) return Written::nothing;
    return writer.allIncluded() ? Written::all : Written::partly;
}

bool ZipArchive::writeZipToDb(DataBuffer& out, ProgressMonitor& progress, LogBase& log) {
    const bool forceZip64 = decideZip64(log);
    log.LogData("targetZipPath", fileName);
    OutputDataBuffer output(out);
    const Written written = writeTo({output, forceZip64, progress, log});
    if (written == Written::partly) log.LogError("Some files could not be included in the zip");
    return written == Written::all;
}

bool ZipArchive::writeZipToFile(ProgressMonitor& progress, LogBase& log) {
    const bool forceZip64 = decideZip64(log);
    log.LogData("targetZipPath", fileName);
    if (!openedPath_.empty()) log.LogData("openedZipPath", openedPath_);
    if (!ZipWriter::ensurePassword(*model_, log)) return false;
    const Written written = model_->readsFromFile(fileName) ? writeThroughTempFile(forceZip64, progress, log)
                                                            : writeDirectly(forceZip64, progress, log);
    if (written == Written::partly) log.LogError("Some files could not be included in the zip archive...");
    return written == Written::all;
}

ZipArchive::Written ZipArchive::writeAndClose(OutputFile& file, bool forceZip64, ProgressMonitor& progress,
                                              LogBase& log) {
    LogNull quiet;
    const auto status = FileSys::getFileStatus(file.path(), quiet);
    BufferedOutput output(file);
    const Written written = writeTo({output, forceZip64, progress, log, status.value_or(FileStatus{}).identity});
    if (written == Written::nothing) return written;
    if (output.flush(log) && !file.failed() && file.closeOutputFile(log)) return written;
    log.LogError("Output error.");
    return Written::nothing;
}

ZipArchive::Written ZipArchive::writeDirectly(bool forceZip64, ProgressMonitor& progress, LogBase& log) {
    OutputFile file;
    return createTarget(file, fileName, log) ? writeAndClose(file, forceZip64, progress, log) : Written::nothing;
}

ZipArchive::Written ZipArchive::writeThroughTempFile(bool forceZip64, ProgressMonitor& progress, LogBase& log) {
    log.LogInfo("File already exists at target zip path.");
    log.LogInfo("Will first write to temp file, then if successful,");
    log.LogInfo("will delete existing zip and move new zip into its place.");
    log.LogData("tempDir_ifNeeded", model_->tempDir);
    TemporaryFile file;
    if (!file.create(model_->tempDir, "vnz", log)) {
        log.LogError("Failed to create output file.");
        return Written::nothing;
    }
    log.LogData("tempZipPath", file.path());
    const Written written = writeAndClose(file, forceZip64, progress, log);
    if (written == Written::nothing) return written;
    clearZip();
    file.keep();
    return moveFromTempZipToTarget(file.path(), log) ? written : Written::nothing;
}

/// After a failure the temporary file stays: it is the only copy of the new archive.
bool ZipArchive::moveFromTempZipToTarget(const std::string& tempPath, LogBase& log) {
    LogContextExitor context(log, "moveFromTempZipToTarget");
    log.LogInfo("Moving just-created temp zip to target...");
    log.LogData("tempZipPath", tempPath);
    log.LogData("targetZipPath", fileName);
    LogNull quiet;
    if (const auto target = FileSys::getFinalPathName(fileName, quiet)) {
        if (const auto permissions = FileSys::getUnixPermissions(*target)) {
            FileSys::applyUnixPermissions(tempPath, *permissions);
        }
        if (FileSys::moveFileReplace(tempPath, *target, log)) return true;
        log.LogError("Unable to replace the existing zip with the new zip.");
        return log.fail("One possibility is that an anti-virus program, such as McAfee, currently has the zip open.");
    }
    if (!DirAutoCreate::ensureFile(fileName, log)) {
        return log.fail("Error in auto-creating directories to target zip path.");
    }
    log.LogInfo("Moving temp zip to target zip...");
    if (!FileSys::moveFile(tempPath, fileName, log)) return log.fail("Failed to move temp zip to target.");
    log.LogInfo("Successfully moved temp zip to target zip.");
    return true;
}

}  // namespace vantrel
