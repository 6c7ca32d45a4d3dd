#include "platform/caller_path.h"

#include <sys/stat.h>

#include <algorithm>

namespace vantrel {
namespace {

bool entryExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string nativePath(std::string_view callerPath) {
    if (callerPath.find('\0') != std::string_view::npos) return {};
    std::string path(callerPath);
    // Name by name, so that a new file can be made in a folder whose name holds a backslash.
    for (size_t backslash = path.find('\\'); backslash != std::string::npos;) {
        const size_t nameEnd = std::min(path.find('/', backslash), path.size());
        const bool literal = entryExists(path.substr(0, nameEnd));
        if (!literal) std::replace(path.data() + backslash, path.data() + nameEnd, '\\', '/');
        backslash = path.find('\\', nameEnd);
    }
    return path;
}

}  // namespace vantrel
