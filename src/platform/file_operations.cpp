/*
 * Wraps single system calls on paths and turns their results into FileError. Most go through
 * outcome, which reads errno, so nothing that may change errno can come between the call and it.
 * The path handed along lets ENOENT be split into a missing file and a missing parent.
 */
#include "platform/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vantrel::os {
namespace {

FileError outcome(int result, const std::string& path) {
    return result == 0 ? FileError{} : FileError::fromErrno(errno, path);
}

int renameWithoutReplacing(const char* from, const char* to) {
    const int result = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    // EINVAL and ENOSYS lead to the fallback; every other error, such as EEXIST, is the final
    // answer.
    if (result == 0 || (errno != EINVAL && errno != ENOSYS)) {
        return result;
    }
    // This file system does not know the flag.
    struct stat existing {};
    // lstat and not stat, so that a link whose target is gone still counts as existing.
    if (::lstat(to, &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

}  // namespace

std::string temporaryDirectory() {
    const char* chosen = std::getenv("TMPDIR");
    return chosen != nullptr && *chosen != '\0' ? chosen : "/tmp";
}

FileError changeDirectory(const std::string& path) {
    return outcome(::chdir(path.c_str()), path);
}

FileError makeDirectory(const std::string& path, uint32_t permissions) {
    return outcome(::mkdir(path.c_str(), permissions), path);
}

FileError removeDirectory(const std::string& path) {
    return outcome(::rmdir(path.c_str()), path);
}

FileError removeFile(const std::string& path) {
    return outcome(::unlink(path.c_str()), path);
}

FileError rename(const std::string& from, const std::string& to, ExistingTarget existing, bool& otherFileSystem) {
    const int result = existing == ExistingTarget::replace ? ::rename(from.c_str(), to.c_str())
                                                           : renameWithoutReplacing(from.c_str(), to.c_str());
    // Set on success too, so the caller need not initialise it.
    otherFileSystem = result != 0 && errno == EXDEV;
    // ENOENT may mean the source or the target's directory. Checking the parent of `to` tells them
    // apart: if it exists, the result is fileNotFound, else pathNotFound.
    return outcome(result, to);
}

FileError setPermissions(const std::string& path, uint32_t permissions) {
    return outcome(::chmod(path.c_str(), permissions & ACCESSPERMS), path);
}

FileError setOwnerWritable(const std::string& path, bool writable) {
    struct stat current {};
    if (::stat(path.c_str(), &current) != 0) {
        return FileError::fromErrno(errno, path);
    }
    // With 0644, clearing gives 0444 and setting leaves 0644, in which case chmod is not called at
    // all. The mask with ALLPERMS drops the file type but keeps the set-id and sticky bits, unlike
    // setPermissions.
    const mode_t mode = writable ? current.st_mode | S_IWUSR : current.st_mode & ~mode_t{S_IWUSR};
    return mode == current.st_mode ? FileError{} : outcome(::chmod(path.c_str(), mode & ALLPERMS), path);
}

FileError setTimes(const std::string& path, int64_t accessed, int64_t modified) {
    // Whole seconds: the nanoseconds of both times become 0.
    const timespec times[] = {{accessed, 0}, {modified, 0}};
    return outcome(::utimensat(AT_FDCWD, path.c_str(), times, 0), path);
}

FileError makeSymbolicLink(const std::string& target, const std::string& link) {
    return outcome(::symlink(target.c_str(), link.c_str()), link);
}

FileError readSymbolicLink(const std::string& link, std::string& target) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
    if (length < 0) {
        return FileError::fromErrno(errno, link);
    }
    // readlink writes no terminator, so the length must come from its result.
    target.assign(text, static_cast<size_t>(length));
    return {};
}

FileError resolveLinks(const std::string& path, std::string& resolved) {
    char text[PATH_MAX];
    // realpath needs a buffer of at least PATH_MAX bytes when it is given one.
    if (::realpath(path.c_str(), text) == nullptr) {
        return FileError::fromErrno(errno, path);
    }
    resolved = text;
    return {};
}

}  // namespace vantrel::os
