#include "fs/file_sys.h"

#include "core/log_base.h"
#include "fs/io/vantrel_handle.h"
#include "fs/paths.h"
#include "platform/caller_path.h"
#include "platform/file_operations.h"

namespace vantrel {
namespace {

std::optional<FileStatus> quietStatus(std::string_view path, Links links = Links::follow) {
    FileStatus status;
    return os::queryStatus(nativePath(path), links, status) ? std::nullopt : std::optional(status);
}

bool removed(const FileError& error, LogBase& log) {
    return error.code() == FileErrorCode::fileNotFound || succeeded(error, log);
}

bool copyContent(VantrelHandle& input, const FileStatus& original, VantrelHandle& output, LogBase& log) {
    if (!output.copyFrom(input, VantrelHandle::kToTheEnd, log)) {
        return false;
    }
    if (const auto copy = output.getStatus(log); copy && copy->isRegular()) {
        LogNull ignored;  // Only a file's owner may set its times, and the copy is good without them.
        output.setFileTimes(original.accessed, original.modified, ignored);
    }
    return output.closeHandle(log);
}

bool copyLink(const std::string& from, const std::string& to, os::ExistingTarget existing, LogBase& log) {
    std::string target;
    return succeeded(os::readSymbolicLink(from, target), log) &&
           (existing == os::ExistingTarget::keep || removed(os::removeFile(to), log)) &&
           succeeded(os::makeSymbolicLink(target, to), log);
}

bool move(std::string_view source, std::string_view destination, os::ExistingTarget existing, LogBase& log) {
    const std::string from = nativePath(source);
    const std::string to = nativePath(destination);
    bool otherFileSystem = false;
    const FileError error = os::rename(from, to, existing, otherFileSystem);
    const auto status = otherFileSystem ? quietStatus(from, Links::noFollow) : std::nullopt;
    if (!status || !(status->isRegular() || status->kind == FileKind::symbolicLink)) {
        return succeeded(error, log);
    }
    const bool copied = status->isRegular() ? FileSys::copyFile(from, to, existing == os::ExistingTarget::keep, log)
                                            : copyLink(from, to, existing, log);
    return copied && succeeded(os::removeFile(from), log);
}

}  // namespace

uint32_t FileAttributes::of(std::string_view path, const FileStatus& status) {
    path = path.substr(0, path.find_last_not_of('/') + 1);
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const bool hidden = name.starts_with('.') && name != "." && name != "..";
    return kArchive | (status.isReadOnly() ? kReadOnly : 0) | (hidden ? kHidden : 0) |
           (status.isDirectory() ? kDirectory : 0);
}

namespace FileSys {

Existence checkExistence(std::string_view path, LogBase& log) {
    switch (getFileType(path, log)) {
        case FileType::unknown: return Existence::unknown;
        case FileType::missing: return Existence::missing;
        default: return Existence::exists;
    }
}

bool fileExists(std::string_view path) {
    LogNull log;
    return checkExistence(path, log) != Existence::missing;
}

bool isDirectory(std::string_view path) {
    const auto status = quietStatus(path);
    return status && status->isDirectory();
}

bool isFile(std::string_view path) {
    const auto status = quietStatus(path);
    return status && status->isRegular();
}

FileType getFileType(std::string_view path, LogBase& log) {
    FileStatus status;
    if (const FileError error = os::queryStatus(nativePath(path), Links::noFollow, status); !succeeded(error, log)) {
        return error.isNotFound() ? FileType::missing : FileType::unknown;
    }
    switch (status.kind) {
        case FileKind::regular: return FileType::regular;
        case FileKind::directory: return FileType::directory;
        case FileKind::symbolicLink: return FileType::symbolicLink;
        default: return FileType::other;
    }
}

bool isSameFile(std::string_view first, std::string_view second) {
    const auto one = quietStatus(first);
    const auto other = quietStatus(second);
    return one && other && one->kind != FileKind::other && one->identity == other->identity;
}

std::optional<FileStatus> getFileStatus(std::string_view path, LogBase& log) {
    if (path.empty()) {
        return log.fail("GetAttributes: filename is empty");
    }
    FileStatus status;
    if (!succeeded(os::queryStatus(nativePath(path), Links::follow, status), log)) {
        log.LogData("filePath", path);
        return std::nullopt;
    }
    return status;
}

std::optional<uint64_t> getFileSize64(std::string_view path, LogBase& log) {
    const auto status = getFileStatus(path, log);
    if (!status) {
        return std::nullopt;
    }
    if (status->isDirectory()) {
        return log.fail("The path names a directory, not a file.");
    }
    return status->size;
}

std::optional<uint32_t> getFileAttributes(std::string_view path, LogBase& log) {
    const auto status = getFileStatus(path, log);
    return status ? std::optional(FileAttributes::of(nativePath(path), *status)) : std::nullopt;
}

std::optional<uint32_t> getUnixPermissions(std::string_view path) {
    const auto status = quietStatus(path);
    return status ? std::optional(status->permissions) : std::nullopt;
}

std::optional<std::string> getFinalPathName(std::string_view path, LogBase& log) {
    std::string resolved;
    if (!succeeded(os::resolveLinks(nativePath(path), resolved), log)) {
        return log.fail("CreateFileW failed.");
    }
    return resolved;
}

bool createDir(std::string_view path, LogBase& log) {
    const FileError error = os::makeDirectory(nativePath(path));
    if (!error || isDirectory(path)) {
        return true;
    }
    LogContextExitor context(log, "createDirWin32");
    return succeeded(error, log);
}

bool removeDirectory(std::string_view path, LogBase& log) {
    return removed(os::removeDirectory(nativePath(path)), log);
}

bool deleteFile(std::string_view path, LogBase& log) {
    if (removed(os::removeFile(nativePath(path)), log)) {
        return true;
    }
    log.LogData("failedToDeleteFilepath", path);
    return false;
}

bool moveFile(std::string_view source, std::string_view destination, LogBase& log) {
    return move(source, destination, os::ExistingTarget::keep, log);
}

bool moveFileReplace(std::string_view source, std::string_view destination, LogBase& log) {
    return move(source, destination, os::ExistingTarget::replace, log);
}

bool copyFile(std::string_view source, std::string_view destination, bool failIfExists, LogBase& log) {
    if (isSameFile(source, destination)) {
        return log.fail("The source and the destination are the same file.");
    }
    VantrelHandle input;
    const auto original = input.openForRead(source, log) ? input.getStatus(log) : std::nullopt;
    if (!original) {
        return false;
    }
    const bool isNew = !fileExists(destination);
    const OpenOptions options{
        .access = FileAccessMode::write,
        .disposition = failIfExists ? FileDisposition::createNew : FileDisposition::createAlways,
        .sharing = FileSharing::exclusive,
        .permissions = original->permissions,
    };
    VantrelHandle output;
    if (!output.openFile(destination, options, log)) {
        return false;
    }
    const bool copied = copyContent(input, *original, output, log);
    if (!copied && isNew) {
        deleteFile(destination, log);
    }
    return copied;
}

bool appendFile(std::string_view path, ByteView bytes, LogBase& log) {
    if (bytes.empty()) return true;
    VantrelHandle file;
    if (!file.openForAppend(path, log)) return false;
    if (file.writeBytes(bytes, log) && file.closeHandle(log)) return true;
    log.LogData("filename", path);
    return log.fail("Failed to write complete file (2)");
}

bool writeFileWithHeader(std::string_view path, ByteView header, ByteView bytes, LogBase& log) {
    VantrelHandle file;
    if (!file.openForWrite(path, log)) return false;
    if (!file.writeBytes(header, log)) return log.fail("Failed to write header");
    return (file.writeBytes(bytes, log) && file.closeHandle(log)) ||
           log.fail("Failed to write file data after header.");
}

bool setFileAttributes(std::string_view path, uint32_t attributes) {
    return !os::setOwnerWritable(nativePath(path), (attributes & FileAttributes::kReadOnly) == 0);
}

bool applyUnixPermissions(std::string_view path, uint32_t permissions) {
    return !os::setPermissions(nativePath(path), permissions);
}

bool makeExecutable(std::string_view path) {
    constexpr uint32_t kReadBits = 0444;
    constexpr uint32_t kOwnerExecute = 0100;
    const std::optional<uint32_t> permissions = getUnixPermissions(path);
    if (!permissions || !isFile(path)) return false;
    if (*permissions & kOwnerExecute) return true;
    return applyUnixPermissions(path, *permissions | kOwnerExecute | (*permissions & kReadBits) >> 2);
}

bool setFileTimes(std::string_view path, int64_t accessed, int64_t modified, LogBase& log) {
    return succeeded(os::setTimes(nativePath(path), accessed, modified), log);
}

bool setFileTime(std::string_view path, int64_t time, LogBase& log) {
    return setFileTimes(path, time, time, log);
}

bool setCurrentDirectory(std::string_view path) {
    return !os::changeDirectory(nativePath(path));
}

bool createSymbolicLink(std::string_view target, std::string_view link, LogBase& log) {
    const std::string targetFull = getFullPathname(target);
    if (log.verbose()) {
        log.LogData("targetPath", target);
        log.LogData("linkPath", link);
        log.LogData("targetFull", targetFull);
    }
    FileStatus status;
    if (!succeeded(os::queryStatus(targetFull, Links::follow, status), log)) {
        return log.fail("Failed to get target file attributes.");
    }
    if (log.verbose()) {
        log.LogDataLong("targetIsDirectory", status.isDirectory() ? 1 : 0);
    }
    return succeeded(os::makeSymbolicLink(targetFull, nativePath(link)), log);
}

}  // namespace FileSys
}  // namespace vantrel
