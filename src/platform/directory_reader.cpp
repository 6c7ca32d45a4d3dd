/*
 * Walks a directory through a readdir stream and acts on the entry it stands on. Both ways of
 * opening end in adopt, which hands the descriptor to a stream. Each successful next sets the name
 * and kind that entryStatus, removeEntry and a child's openEntryOf then use, relative to the
 * stream's descriptor and not to a path. So next must have returned true before an entry is used.
 */
#include "platform/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vantrel {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

FileKind kindOf(int directory, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG: return FileKind::regular;
        case DT_DIR: return FileKind::directory;
        case DT_LNK: return FileKind::symbolicLink;
        // Some file systems leave the type out of the entry, so it takes a status query; noFollow
        // keeps a link a link, as DT_LNK does.
        case DT_UNKNOWN: {
            FileStatus status;
            return os::queryStatusAt(directory, entry.d_name, Links::noFollow, status) ? FileKind::other : status.kind;
        }
        default: return FileKind::other;
    }
}

}  // namespace

FileError DirectoryReader::open(const std::string& path) {
    close();
    const int opened = ::open(path.c_str(), kOpenFlags);
    return opened < 0 ? FileError::fromErrno(errno, path) : adopt(opened);
}

FileError DirectoryReader::openEntryOf(const DirectoryReader& parent) {
    close();
    // O_NOFOLLOW makes the open fail on a link, even one that took the directory's place after
    // next had read it.
    const int opened = ::openat(parent.descriptor(), parent.name_, kOpenFlags | O_NOFOLLOW);
    return opened < 0 ? FileError::fromErrno(errno) : adopt(opened);
}

FileError DirectoryReader::adopt(int descriptor) {
    stream_ = ::fdopendir(descriptor);
    if (isOpen()) {
        return {};
    }
    // Taken before ::close, which may change errno. The descriptor is still ours to close, as
    // fdopendir takes it over only on success.
    const FileError error = FileError::fromErrno(errno);
    ::close(descriptor);
    return error;
}

void DirectoryReader::close() {
    if (isOpen()) {
        ::closedir(static_cast<DIR*>(std::exchange(stream_, nullptr)));
    }
    // The name points into memory of the stream, which closedir frees.
    name_ = "";
    kind_ = FileKind::other;
}

int DirectoryReader::descriptor() const {
    return isOpen() ? ::dirfd(static_cast<DIR*>(stream_)) : -1;
}

FileError DirectoryReader::status(FileStatus& status) const {
    return os::queryStatusAt(descriptor(), "", Links::follow, status);
}

bool DirectoryReader::next() {
    while (const dirent* entry = isOpen() ? ::readdir(static_cast<DIR*>(stream_)) : nullptr) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            // Not a copy: it holds until the next readdir or closedir on this stream.
            name_ = entry->d_name;
            kind_ = kindOf(descriptor(), *entry);
            return true;
        }
    }
    name_ = "";
    kind_ = FileKind::other;
    return false;
}

FileError DirectoryReader::entryStatus(Links links, FileStatus& status) const {
    return os::queryStatusAt(descriptor(), name_, links, status);
}

FileError DirectoryReader::removeEntry() {
    // unlinkat refuses a directory without AT_REMOVEDIR, and anything else with it.
    const int flags = kind_ == FileKind::directory ? AT_REMOVEDIR : 0;
    return ::unlinkat(descriptor(), name_, flags) == 0 ? FileError{} : FileError::fromErrno(errno);
}

}  // namespace vantrel
