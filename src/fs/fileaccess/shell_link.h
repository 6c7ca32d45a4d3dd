#pragma once

// Windows shortcuts (.lnk files, [MS-SHLLINK]), and resolving them alongside symbolic links.

#include <optional>
#include <string>
#include <string_view>

#include "fs/file_sys.h"

namespace vantrel {

/// The type of the path, where a valid shortcut counts as such, also when the path lacks its ".lnk".
FileType fileTypeWithShortcuts(std::string_view path, LogBase& log);

/// Where a symbolic link or a shortcut leads.
std::optional<std::string> linkTarget(std::string_view path, LogBase& log);

}  // namespace vantrel
