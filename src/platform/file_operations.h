#pragma once

// The system's operations on paths. They take a path as it stands and log nothing; fs/file_sys.h builds on them.

#include <cstdint>
#include <string>

#include "platform/file_error.h"

namespace vantrel::os {

/// TMPDIR, else /tmp.
std::string temporaryDirectory();

FileError changeDirectory(const std::string& path);
FileError makeDirectory(const std::string& path, uint32_t permissions = 0777);
FileError removeDirectory(const std::string& path);
FileError removeFile(const std::string& path);

enum class ExistingTarget { keep, replace };

/// Renames within one file system. When the target lies on another, it fails and sets `otherFileSystem`.
FileError rename(const std::string& from, const std::string& to, ExistingTarget existing, bool& otherFileSystem);

/// Sets the nine access bits; the set-id and sticky bits are cleared.
FileError setPermissions(const std::string& path, uint32_t permissions);
/// Sets or clears the owner's write bit alone.
FileError setOwnerWritable(const std::string& path, bool writable);
FileError setTimes(const std::string& path, int64_t accessed, int64_t modified);

FileError makeSymbolicLink(const std::string& target, const std::string& link);
/// The text stored in a symbolic link.
FileError readSymbolicLink(const std::string& link, std::string& target);
/// The absolute path of an existing file with every link resolved.
FileError resolveLinks(const std::string& path, std::string& resolved);

}  // namespace vantrel::os
