/*
 * Fills a FileStatus from one statx call, for a path or for a name relative to an open descriptor.
 * Both entry points share query, and differ in the flags they pass and in whether a path is at
 * hand to refine the error.
 */
#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace vantrel::os {
namespace {

FileKind kindOf(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return FileKind::regular;
        case S_IFDIR: return FileKind::directory;
        case S_IFLNK: return FileKind::symbolicLink;
        default: return FileKind::other;
    }
}

bool query(int descriptor, const char* name, int flags, Links links, FileStatus& status) {
    if (links == Links::noFollow) {
        flags |= AT_SYMLINK_NOFOLLOW;
    }
    struct statx found {};
    if (::statx(descriptor, name, flags, STATX_BASIC_STATS | STATX_BTIME, &found) != 0) {
        return false;
    }
    // Reached only on success, so a failed query leaves the caller's status untouched.
    status.kind = kindOf(found.stx_mode);
    // statx gives the device in two halves; makedev joins them into one number, so that identities
    // can be compared.
    status.identity = {makedev(found.stx_dev_major, found.stx_dev_minor), found.stx_ino};
    status.size = status.isDirectory() ? 0 : found.stx_size;
    status.permissions = found.stx_mode & ACCESSPERMS;
    status.linkCount = found.stx_nlink;
    status.modified = found.stx_mtime.tv_sec;
    status.accessed = found.stx_atime.tv_sec;
    // The mask tells whether the file system supplied a birth time. A time of 0 is taken as none
    // as well, and the modification time stands in.
    const bool hasBirthTime = (found.stx_mask & STATX_BTIME) != 0 && found.stx_btime.tv_sec != 0;
    status.created = hasBirthTime ? found.stx_btime.tv_sec : status.modified;
    return true;
}

}  // namespace

FileError queryStatus(const std::string& path, Links links, FileStatus& status) {
    return query(AT_FDCWD, path.c_str(), 0, links, status) ? FileError{} : FileError::fromErrno(errno, path);
}

FileError queryStatusAt(int descriptor, const char* name, Links links, FileStatus& status) {
    // AT_EMPTY_PATH makes an empty name mean the descriptor itself; other names are looked up as
    // usual.
    return query(descriptor, name, AT_EMPTY_PATH, links, status) ? FileError{} : FileError::fromErrno(errno);
}

}  // namespace vantrel::os
