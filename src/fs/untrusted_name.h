#pragma once

// Turning a name that came from outside (an archive entry, an attachment, a remote listing) into a local path.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// The path of `name` below `folder` (the current directory when that is empty). The name is sanitised and loses its
/// root. Fails with a log line when it would climb out of the folder, or when something on the way from the folder,
/// the last component included, is a symbolic link. A name that is left with no component gives the folder itself,
/// with a trailing separator so that no file can be created in its place.
std::optional<std::string> joinUntrustedName(std::string_view folder, std::string_view name, LogBase& log);

/// Fails with a log line when `path` itself is a symbolic link. A tree written below a folder asks this of each name
/// it adds, level by level, so that neither a folder on its way nor a file it writes leads out through a link.
[[nodiscard]] bool isNotSymbolicLink(const std::string& path, LogBase& log);

/// Whether a name that a server sent can stand as one component of a path: not empty, not "." or "..", and with no
/// slash, backslash or zero byte. The backslash counts because the file layer takes it for a separator, so "..\x"
/// would climb.
bool isSingleComponent(std::string_view name);

namespace FileSys {

/// Replaces the characters that Windows cannot store by '_' and drops line ends. With `checkReserved`, a device name
/// such as "con.txt" gets a '_' in front. Never for a caller's own path: that would name another file.
std::string sanitizeWindowsFilename(std::string_view path, bool checkReserved);

}  // namespace FileSys
}  // namespace vantrel
