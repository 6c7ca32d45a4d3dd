/*
 * Sorts errno values into the few codes that callers act on, and keeps the number beside the code
 * so that text can still name the exact cause. Given a path, ENOENT is first checked against the
 * file system to see which part is missing.
 */
#include "platform/file_error.h"

#include <unistd.h>

#include <cerrno>

#include "platform/system_info.h"

namespace vantrel {
namespace {

FileErrorCode classify(int number) {
    switch (number) {
        case ENOENT: return FileErrorCode::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG: return FileErrorCode::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return FileErrorCode::accessDenied;
        case ETXTBSY: return FileErrorCode::sharingViolation;
        case EMFILE: return FileErrorCode::tooManyOpenFiles;
        case EEXIST: return FileErrorCode::fileExists;
        case EINVAL: return FileErrorCode::invalidParameter;
        case ENOSPC:
        case EDQUOT: return FileErrorCode::diskFull;
        case ENOTEMPTY: return FileErrorCode::directoryNotEmpty;
        default: return FileErrorCode::other;
    }
}

bool parentIsMissing(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    // Trailing slashes are passed over: for "a/b/" the slash found is the one after "a", and "a/"
    // is tested. A name without a slash lies in the current directory, so its parent counts as
    // present.
    const size_t slash = path.rfind('/', path.find_last_not_of('/'));
    return slash != std::string::npos && ::access(path.substr(0, slash + 1).c_str(), F_OK) != 0;
}

}  // namespace

FileError FileError::fromErrno(int number) {
    return {classify(number), number};
}

FileError FileError::fromErrno(int number, const std::string& path) {
    if (number == ENOENT && parentIsMissing(path)) {
        return {FileErrorCode::pathNotFound, number};
    }
    return fromErrno(number);
}

FileError FileError::locked() {
    return {FileErrorCode::sharingViolation, EWOULDBLOCK};
}

std::string FileError::text() const {
    // The system's text for EWOULDBLOCK speaks of a resource that is unavailable for now, which
    // would not tell the user of a lock.
    if (code_ == FileErrorCode::sharingViolation) {
        return "The file is locked by another user of it";
    }
    return systemErrorText(number_);
}

}  // namespace vantrel
