#include "fs/io/vantrel_handle.h"

#include <algorithm>

#include "core/file_access.h"
#include "core/log_base.h"
#include "fs/file_sys.h"
#include "platform/caller_path.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr int kDeniedRetryPauseMs = 25;

/// Bytes that the kernel copies between two looks at the abort request.
constexpr uint64_t kCopyStep = uint64_t{8} * 1024 * 1024;

bool succeededAt(const FileError& error, std::string_view message, int64_t position, LogBase& log) {
    if (!succeeded(error, log)) {
        log.LogError(message);
        log.LogDataLong("position", position);
    }
    return !error;
}

}  // namespace

bool VantrelHandle::openForRead(std::string_view path, LogBase& log, FileSharing sharing) {
    return openLocalFile(path, {FileAccessMode::read, FileDisposition::openExisting, sharing}, log);
}

bool VantrelHandle::openForWrite(std::string_view path, LogBase& log, FileSharing sharing) {
    return openLocalFile(path, {FileAccessMode::write, FileDisposition::createAlways, sharing}, log);
}

bool VantrelHandle::openForReadWrite(std::string_view path, LogBase& log, FileSharing sharing) {
    LogContextExitor context(log, "openForReadWriteWin32");
    const OpenOptions options{FileAccessMode::readWrite, FileDisposition::openAlways, sharing};
    if (openLocalFile(path, options, log) || !openError_.isDenied()) {
        return isHandleOpen();
    }
    sleepMs(kDeniedRetryPauseMs);
    log.LogInfo("Retry after access was denied...");
    return openLocalFile(path, options, log);
}

bool VantrelHandle::openForAppend(std::string_view path, LogBase& log, FileSharing sharing) {
    if (!openLocalFile(path, {FileAccessMode::readWrite, FileDisposition::openAlways, sharing}, log)) {
        return false;
    }
    int64_t end = 0;
    (void)file_.seek(0, SeekOrigin::end, end);  // A pipe or a terminal has no position, and appends anyway.
    return true;
}

bool VantrelHandle::openFile(std::string_view path, const OpenOptions& options, LogBase& log) {
    const std::string local = nativePath(path);
    openError_ = openPatiently(file_, local, options);
    if (openError_) logOpenFailure(local, openError_, log);
    return !openError_;
}

bool VantrelHandle::openLocalFile(std::string_view path, const OpenOptions& options, LogBase& log) {
    const std::string local = nativePath(path);
    openError_ = openUnprotecting(file_, local, options);
    if (!openError_) return true;
    if (local.empty()) return log.fail("openFileWin32: file path is empty.");
    logOpenFailure(local, openError_, log);
    log.LogDataLong("windowsError", static_cast<int>(openError_.code()));
    log.LogData("localWindowsFilePath", local);
    return false;
}

bool VantrelHandle::closeHandle(LogBase& log) {
    return succeeded(file_.close(), log);
}

std::optional<size_t> VantrelHandle::readRaw(MutableByteView buffer, LogBase& log) {
    if (!isHandleOpen()) {
        return log.fail("No file is open.");
    }
    size_t count = 0;
    return succeeded(file_.read(buffer, count), log) ? std::optional(count) : std::nullopt;
}

std::optional<size_t> VantrelHandle::readBytes(MutableByteView buffer, LogBase& log) {
    size_t filled = 0;
    while (filled < buffer.size()) {
        const auto count = readRaw(buffer.subspan(filled), log);
        if (!count) {
            return std::nullopt;
        }
        if (*count == 0) {
            break;
        }
        filled += *count;
    }
    return filled;
}

bool VantrelHandle::writeBytes(ByteView bytes, LogBase& log) {
    if (!isHandleOpen()) {
        return log.fail("Failed to write because file is not open.");
    }
    const FileError error = file_.write(bytes);
    if (!error) {
        return true;
    }
    LogContextExitor context(log, "WriteFileError");
    return succeeded(error, log);
}

std::optional<uint64_t> VantrelHandle::copyFrom(VantrelHandle& source, uint64_t limit, LogBase& log) {
    uint64_t copied = 0;
    while (copied < limit) {
        if (log.abortRequested()) {
            return log.fail("Output aborted by application callback.");
        }
        size_t count = 0;
        if (!succeeded(file_.copyFrom(source.file_, std::min(limit - copied, kCopyStep), count), log)) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        copied += count;
    }
    return copied;
}

bool VantrelHandle::seekAbsolute(int64_t position, LogBase& log) {
    int64_t reached = 0;
    return succeededAt(file_.seek(position, SeekOrigin::begin, reached),
                       "Failed to SetFilePointer to absolute file position", position, log);
}

bool VantrelHandle::seekRelative(int64_t offset, SeekOrigin origin, LogBase& log) {
    int64_t reached = 0;
    return succeededAt(file_.seek(offset, origin, reached), "Failed to SetFilePointer to relative file position",
                       offset, log);
}

bool VantrelHandle::setFilePointerToEnd(LogBase& log) {
    int64_t end = 0;
    return succeeded(file_.seek(0, SeekOrigin::end, end), log) || log.fail("Failed to SetFilePointer to end of file.");
}

std::optional<uint64_t> VantrelHandle::getFilePosition64(LogBase& log) {
    int64_t position = 0;
    if (!succeeded(file_.seek(0, SeekOrigin::current, position), log)) {
        return log.fail("Failed to get file position (2)");
    }
    return static_cast<uint64_t>(position);
}

bool VantrelHandle::truncateAt(uint64_t size, LogBase& log) {
    const auto position = static_cast<int64_t>(size);
    return seekAbsolute(position, log) && succeededAt(file_.truncate(size), "Failed to SetEndOfFile", position, log);
}

std::optional<uint64_t> VantrelHandle::getFileSize64(LogBase& log) const {
    const auto status = getStatus(log);
    if (!status) {
        return log.fail("Failed to get file size (64)");
    }
    return status->size;
}

std::optional<FileStatus> VantrelHandle::getStatus(LogBase& log) const {
    FileStatus status;
    return succeeded(file_.status(status), log) ? std::optional(status) : std::nullopt;
}

bool VantrelHandle::setFileTimes(int64_t accessed, int64_t modified, LogBase& log) {
    if (!isHandleOpen()) {
        return log.fail("Cannot set file time because file is not open.");
    }
    return succeeded(file_.setTimes(accessed, modified), log);
}

bool VantrelHandle::adoptAccessOf(const std::string& path, LogBase& log) {
    return succeeded(file_.adoptAccessOf(path), log);
}

}  // namespace vantrel
