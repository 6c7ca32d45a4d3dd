#pragma once

// Text rules for local paths. A caller may write '\' for '/'; the paths built here use '/'.

#include <string>
#include <string_view>

namespace vantrel {

/// Ends with '/'.
std::string getTempDirectory();

/// The absolute form of a path, with its "." and ".." components worked out. A trailing separator stays.
std::string getFullPathname(std::string_view path);

/// The last component; empty when the path ends in a separator.
std::string getFilenamePart(std::string_view path);

/// Works out "." and ".." components without looking at the disk. A relative path stays relative, and ".." never
/// climbs above a root.
std::string canonicalizePath(std::string_view path);

/// `directory` + '/' + `name`, neither of them reinterpreted: the join for a name read from a directory.
std::string joinPath(std::string_view directory, std::string_view name);

/// What follows `base` and a separator at the start of `path`.
std::string_view withoutBaseDir(std::string_view path, std::string_view base);

namespace FileSys {

/// The directory part, with its trailing separator.
std::string removeFilenamePart(std::string_view path);

/// The directory joined with the last component of `path`.
std::string combineDirAndFilename(std::string_view directory, std::string_view path);

bool isAbsolutePath(std::string_view path);

/// Drops leading separators, and the drive or "\\server\share" of a path that was written on Windows.
std::string stripPathRoot(std::string_view path);

/// The parent with its trailing separator; a single name is its own parent.
std::string toParentDirectory(std::string_view path);

/// Puts `relative`, without its root, below `base`. A ".." inside it is appended as it is, so a name from outside
/// needs joinUntrustedName (fs/untrusted_name.h).
std::string resolveRelativePath(std::string_view base, std::string_view relative);

/// The same, except that an absolute `path` stands for itself.
std::string resolvePath(std::string_view base, std::string_view path);

}  // namespace FileSys
}  // namespace vantrel
