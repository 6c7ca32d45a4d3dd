// Puts the images of an icon file (ICO) among the resources of a PE image.
#pragma once

#include "archive/pe/exe_resource.h"

namespace vantrel {

/// Replaces the icon group at `groupIndex`. Afterwards the groups are numbered from 201, all groups and icons are in
/// US English, and icons that no group uses are gone. A failure leaves the tree as it was.
[[nodiscard]] bool replaceIcon(ExeResource& root, std::string_view iconPath, size_t groupIndex, LogBase& log);

}  // namespace vantrel
