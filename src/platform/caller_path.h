// How a path given by the caller is read.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// The path to hand to the operating system: '\' is read as '/', unless an entry of exactly that name exists. Nothing
/// else is rewritten. A path that holds a zero byte becomes the empty path, which names no file.
std::string nativePath(std::string_view callerPath);

}  // namespace vantrel
