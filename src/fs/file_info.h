#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fs/file_sys.h"
#include "text/time/sys_time.h"

namespace vantrel {

/// Describes one local file or directory, or one entry of a remote listing.
struct vnFileInfo {
    /// Fails for a file that cannot be opened for reading; `doesNotExist` and `inUse` then tell why.
    [[nodiscard]] bool loadFileInfo(std::string_view path, LogBase& log);

    bool isReadOnly() const { return (attributes & FileAttributes::kReadOnly) != 0; }
    bool isHidden() const { return (attributes & FileAttributes::kHidden) != 0; }
    bool isArchive() const { return (attributes & FileAttributes::kArchive) != 0; }
    bool isCompressed() const { return (attributes & FileAttributes::kCompressed) != 0; }
    bool isEncrypted() const { return (attributes & FileAttributes::kEncrypted) != 0; }

    /// In local time: the creation time of a directory, the last-write time of a file.
    DosDateTime getDosDateTime() const;

    std::string name;
    bool doesNotExist = false;
    bool inUse = false;
    bool isDirectory = false;
    uint64_t size = 0;
    uint32_t attributes = 0;
    VantrelFileTime lastWriteTime;
    VantrelFileTime creationTime;
    VantrelFileTime lastAccessTime;

    // Filled by the parsers of remote listings only.
    bool isSymbolicLink = false;
    bool fromFullListingLine = false;
    std::string listingFormat;
    std::string permissions;
    std::string group;
    std::string owner;
};

}  // namespace vantrel
