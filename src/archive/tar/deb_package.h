// Debian binary packages (deb(5)).
#pragma once

#include <string_view>

namespace vantrel {

class LogBase;

/// Wraps a control archive and a data archive, each a .tar.gz or a .tar.xz, without looking inside them.
[[nodiscard]] bool createDebPackage(std::string_view controlPath, std::string_view dataPath, std::string_view debPath,
                                    LogBase& log);

}  // namespace vantrel
