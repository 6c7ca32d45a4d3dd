#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "platform/file_error.h"

namespace vantrel {

enum class FileKind { regular, directory, symbolicLink, other };

/// Whether an operation on a symbolic link means the link or what it points to.
enum class Links { follow, noFollow };

/// What two names of one file have in common.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

/// What the system knows about a file. Times are seconds since 1970, UTC.
struct FileStatus {
    static constexpr uint32_t kOwnerWrite = 0200;

    FileKind kind = FileKind::other;
    FileIdentity identity;
    uint64_t size = 0;         ///< 0 for a directory
    uint32_t permissions = 0;  ///< the nine access bits
    uint32_t linkCount = 0;
    int64_t created = 0;  ///< the modification time where the file system keeps no creation time
    int64_t modified = 0;
    int64_t accessed = 0;

    bool isDirectory() const { return kind == FileKind::directory; }
    bool isRegular() const { return kind == FileKind::regular; }
    bool isReadOnly() const { return (permissions & kOwnerWrite) == 0; }
};

namespace os {

FileError queryStatus(const std::string& path, Links links, FileStatus& status);

/// The same for a name in an open directory, or with an empty name for the open file itself.
FileError queryStatusAt(int descriptor, const char* name, Links links, FileStatus& status);

}  // namespace os
}  // namespace vantrel
