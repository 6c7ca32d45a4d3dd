#pragma once

// Queries and changes of files that a caller names by path. See also fs/paths.h, fs/file_deletion.h, fs/temp_file.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/file_access.h"
#include "platform/file_status.h"

namespace vantrel {

class LogBase;

/// Attribute bits, as archives and peers record them.
namespace FileAttributes {
constexpr uint32_t kReadOnly = 0x1;  ///< the owner may not write
constexpr uint32_t kHidden = 0x2;    ///< the name begins with a dot
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kArchive = 0x20;      ///< always set
constexpr uint32_t kCompressed = 0x800;  ///< never set for a local file
constexpr uint32_t kEncrypted = 0x4000;  ///< never set for a local file

uint32_t of(std::string_view path, const FileStatus& status);
}  // namespace FileAttributes

enum class Existence { unknown = -1, missing = 0, exists = 1 };

enum class FileType {
    unknown = -1,
    missing = 0,
    regular = 1,
    directory = 2,
    symbolicLink = 3,
    shortcut = 4,  ///< only from fileTypeWithShortcuts
    other = 99,
};

namespace FileSys {

Existence checkExistence(std::string_view path, LogBase& log);
/// A path that cannot be checked counts as existing.
bool fileExists(std::string_view path);
bool isDirectory(std::string_view path);
/// True for a regular file, or a link to one.
bool isFile(std::string_view path);
FileType getFileType(std::string_view path, LogBase& log);

/// True when both paths lead to one existing regular file or directory, also through links.
bool isSameFile(std::string_view first, std::string_view second);

/// Size, permissions and times of what the path leads to.
std::optional<FileStatus> getFileStatus(std::string_view path, LogBase& log);
/// Fails for a directory.
std::optional<uint64_t> getFileSize64(std::string_view path, LogBase& log);
std::optional<uint32_t> getFileAttributes(std::string_view path, LogBase& log);
std::optional<uint32_t> getUnixPermissions(std::string_view path);
/// The absolute path with every link resolved.
std::optional<std::string> getFinalPathName(std::string_view path, LogBase& log);

/// Succeeds when the directory is already there. Its parent must exist.
[[nodiscard]] bool createDir(std::string_view path, LogBase& log);
/// These two succeed when there is nothing to remove, unless the parent is missing too.
bool removeDirectory(std::string_view path, LogBase& log);
bool deleteFile(std::string_view path, LogBase& log);

/// Fails when the destination exists. Files move across file systems, directories do not.
[[nodiscard]] bool moveFile(std::string_view source, std::string_view destination, LogBase& log);
[[nodiscard]] bool moveFileReplace(std::string_view source, std::string_view destination, LogBase& log);
/// The copy has the source's modification time and, when it is new, its permissions.
[[nodiscard]] bool copyFile(std::string_view source, std::string_view destination, bool failIfExists, LogBase& log);

/// Creates the file if need be, unless there are no bytes. For whole files see core/file_io.h.
[[nodiscard]] bool appendFile(std::string_view path, ByteView bytes, LogBase& log);
[[nodiscard]] bool writeFileWithHeader(std::string_view path, ByteView header, ByteView bytes, LogBase& log);

/// Of the attributes only read-only can be changed.
bool setFileAttributes(std::string_view path, uint32_t attributes);
/// Applies the nine access bits, never a set-id bit.
bool applyUnixPermissions(std::string_view path, uint32_t permissions);
/// Lets those who may read a regular file run it, unless its owner can already.
bool makeExecutable(std::string_view path);
/// Times are seconds since 1970. The creation time of a file cannot be set.
bool setFileTimes(std::string_view path, int64_t accessed, int64_t modified, LogBase& log);
bool setFileTime(std::string_view path, int64_t time, LogBase& log);

[[nodiscard]] bool setCurrentDirectory(std::string_view path);
/// The link holds the absolute path of the target, which must exist.
[[nodiscard]] bool createSymbolicLink(std::string_view target, std::string_view link, LogBase& log);

}  // namespace FileSys
}  // namespace vantrel
