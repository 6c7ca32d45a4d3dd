#include "core/file_access.h"

#include "core/log_base.h"
#include "platform/clock.h"
#include "platform/file_operations.h"

namespace vantrel {
namespace {

constexpr int kLockRetries = 3;
constexpr int kLockRetryPauseMs = 50;

bool clearReadOnly(const std::string& path) {
    FileStatus status;
    return !os::queryStatus(path, Links::follow, status) && status.isRegular() && status.isReadOnly() &&
           !os::setOwnerWritable(path, true);
}

}  // namespace

FileError openPatiently(NativeFile& file, const std::string& path, const OpenOptions& options) {
    FileError error = file.open(path, options);
    for (int retry = 0; retry < kLockRetries && error.code() == FileErrorCode::sharingViolation; ++retry) {
        sleepMs(kLockRetryPauseMs);
        error = file.open(path, options);
    }
    return error;
}

FileError openUnprotecting(NativeFile& file, const std::string& path, const OpenOptions& options) {
    const FileError error = openPatiently(file, path, options);
    const bool writeDenied = options.access != FileAccessMode::read && error.code() == FileErrorCode::accessDenied;
    return writeDenied && clearReadOnly(path) ? openPatiently(file, path, options) : error;
}

void logOpenFailure(const std::string& path, const FileError& error, LogBase& log) {
    log.LogError("Failed to open file (3)");
    log.LogData("filePath", path);
    log.LogData("osErrorInfo", error.text());
}

bool succeeded(const FileError& error, LogBase& log) {
    if (error) {
        log.LogData("WindowsError", error.text());
        log.LogHex("WindowsErrorCode", static_cast<uint32_t>(error.code()));
    }
    return !error;
}

}  // namespace vantrel
