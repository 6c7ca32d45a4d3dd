/*
 * Owns one file descriptor and does reading, writing, copying and locking on it. Opening has two
 * stages: open gets the descriptor, then prepare refuses directories, takes a lock and only then
 * empties the file if asked. A failure in the second stage closes the descriptor again. Reads,
 * writes and copies share the descriptor's position, so each goes on where the last one stopped.
 */
#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vantrel {
namespace {

constexpr size_t kCopyBlockSize = size_t{256} * 1024;

/// Repeats a system call that a signal interrupted.
template <class Call>
auto uninterrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

FileError outcome(int64_t result) {
    return result < 0 ? FileError::fromErrno(errno) : FileError{};
}

bool empties(FileDisposition disposition) {
    return disposition == FileDisposition::createAlways || disposition == FileDisposition::truncateExisting;
}

int accessFlags(const OpenOptions& options) {
    if (options.access == FileAccessMode::write) {
        return options.alwaysAtEnd ? O_WRONLY | O_APPEND : O_WRONLY;
    }
    // Emptying is done with ftruncate, which needs a descriptor open for writing, so even read
    // access becomes O_RDWR for these dispositions.
    return options.access == FileAccessMode::readWrite || empties(options.disposition) ? O_RDWR : O_RDONLY;
}

int creationFlags(FileDisposition disposition) {
    switch (disposition) {
        case FileDisposition::createNew: return O_CREAT | O_EXCL;
        // No O_TRUNC here: it would empty the file before the lock is tried, and so destroy data
        // that somebody else has locked. prepare truncates afterwards.
        case FileDisposition::createAlways:
        case FileDisposition::openAlways: return O_CREAT;
        default: return 0;
    }
}

}  // namespace

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        // Leaves the other object closed, so that only one destructor closes the descriptor.
        descriptor_ = std::exchange(other.descriptor_, kClosed);
    }
    return *this;
}

NativeFile::~NativeFile() {
    (void)close();
}

FileError NativeFile::open(const std::string& path, const OpenOptions& options) {
    (void)close();
    // O_CLOEXEC keeps the descriptor from programs started later; O_NOCTTY keeps a terminal opened
    // by path from becoming the controlling one.
    const int flags = accessFlags(options) | creationFlags(options.disposition) | O_CLOEXEC | O_NOCTTY;
    descriptor_ = uninterrupted([&] { return ::open(path.c_str(), flags, options.permissions); });
    if (!isOpen()) {
        return FileError::fromErrno(errno, path);
    }
    const FileError error = prepare(options);
    if (error) {
        (void)close();
    }
    return error;
}

FileError NativeFile::prepare(const OpenOptions& options) {
    FileStatus opened;
    if (const FileError error = status(opened)) {
        return error;
    }
    // The system lets a directory be opened for reading, so it is refused here; EISDIR is
    // classified as accessDenied.
    if (opened.isDirectory()) {
        return FileError::fromErrno(EISDIR);
    }
    if (!opened.isRegular()) {
        return {};  // Devices and pipes are neither locked nor emptied.
    }
    // A file system without locks is used all the same; only a lock that somebody holds stops the open.
    const int lock = options.sharing == FileSharing::exclusive ? LOCK_EX : LOCK_SH;
    // LOCK_NB makes the call fail instead of waiting. Shared locks go together, an exclusive one
    // with no other. The lock goes when the open file is closed.
    if (::flock(descriptor_, lock | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return FileError::locked();
    }
    return empties(options.disposition) && opened.size > 0 ? truncate(0) : FileError{};
}

FileError NativeFile::close() {
    // The member is reset before the result is known, as Linux frees the descriptor even when
    // close reports EINTR. Closing again could hit a file that another thread has just opened
    // under the same number.
    if (!isOpen() || ::close(std::exchange(descriptor_, kClosed)) == 0 || errno == EINTR) {
        return {};
    }
    return FileError::fromErrno(errno);
}

FileError NativeFile::read(std::span<uint8_t> buffer, size_t& count) {
    const ssize_t result = uninterrupted([&] { return ::read(descriptor_, buffer.data(), buffer.size()); });
    // A count of 0 without an error means the end of the file, if the buffer was not empty.
    count = result < 0 ? 0 : static_cast<size_t>(result);
    return outcome(result);
}

FileError NativeFile::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t result = uninterrupted([&] { return ::write(descriptor_, bytes.data(), bytes.size()); });
        // A result of 0 would repeat for ever, so it is reported as a full disk.
        if (result <= 0) {
            return FileError::fromErrno(result < 0 ? errno : ENOSPC);
        }
        // A write may take only part: after 300 of 1000 bytes, the loop goes on with the other
        // 700.
        bytes = bytes.subspan(static_cast<size_t>(result));
    }
    return {};
}

// Copies one piece of at most `limit` bytes, so the caller repeats it until the count is 0 without
// an error. The null offsets make the system calls use and advance the positions of both files.
FileError NativeFile::copyFrom(NativeFile& source, size_t limit, size_t& count) {
    ssize_t copied = ::copy_file_range(source.descriptor_, nullptr, descriptor_, nullptr, limit, 0);
    // Tried only after a failure. A result of 0 goes straight to the plain read, because some
    // special files report no bytes here and yet have content.
    if (copied < 0) {
        copied = ::sendfile(descriptor_, source.descriptor_, nullptr, limit);
    }
    if (copied > 0) {
        count = static_cast<size_t>(copied);
        return {};
    }
    // The plain calls serve every kind of file, and have the last word on an error and on the end.
    const size_t size = std::min(limit, kCopyBlockSize);
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (const FileError error = source.read({block.get(), size}, count)) {
        return error;
    }
    // At the end the count is 0, and writing an empty span succeeds without a system call.
    return write({block.get(), count});
}

FileError NativeFile::seek(int64_t offset, SeekOrigin origin, int64_t& position) {
    const int whence = origin == SeekOrigin::begin ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    // On failure the position is -1, which outcome turns into the error.
    position = ::lseek(descriptor_, offset, whence);
    return outcome(position);
}

FileError NativeFile::truncate(uint64_t size) {
    return outcome(uninterrupted([&] { return ::ftruncate(descriptor_, static_cast<off_t>(size)); }));
}

FileError NativeFile::status(FileStatus& status) const {
    return os::queryStatusAt(descriptor_, "", Links::follow, status);
}

FileError NativeFile::setTimes(int64_t accessed, int64_t modified) {
    const timespec times[] = {{accessed, 0}, {modified, 0}};
    return outcome(::futimens(descriptor_, times));
}

FileError NativeFile::setPermissions(uint32_t permissions) {
    // The mask lets a whole st_mode be passed in, as adoptAccessOf does: the file type and set-id
    // bits fall away.
    return outcome(::fchmod(descriptor_, permissions & ACCESSPERMS));
}

FileError NativeFile::adoptAccessOf(const std::string& path) {
    struct stat model {};
    if (::stat(path.c_str(), &model) != 0) {
        return FileError::fromErrno(errno, path);
    }
    // Giving a file to another owner usually needs privileges, so the second call tries the group
    // alone; an owner of -1 means no change.
    const bool keptGroup = ::fchown(descriptor_, model.st_uid, model.st_gid) == 0 ||
                           ::fchown(descriptor_, static_cast<uid_t>(-1), model.st_gid) == 0;
    // Rights that were given to one group must not pass to another.
    return setPermissions(keptGroup ? model.st_mode : model.st_mode & ~mode_t{S_IRWXG});
}

}  // namespace vantrel
