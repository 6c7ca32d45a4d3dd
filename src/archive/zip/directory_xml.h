// The names in an archive as an XML tree.
#pragma once

#include <string>

namespace vantrel {

class ZipSystem;

/// Under the root "zip_contents", each level has its "dir" elements in the archive's order, then its "file" elements
/// sorted by name.
std::string zipDirectoryAsXml(const ZipSystem& model);

}  // namespace vantrel
