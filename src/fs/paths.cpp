#include "fs/paths.h"

#include <algorithm>
#include <vector>

#include "core/string_edit.h"
#include "platform/caller_path.h"
#include "platform/file_operations.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

std::string withSlashes(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

/// Length of a leading "C:" that is a whole component, else 0. "a:b" is an ordinary name here.
size_t driveLength(std::string_view path) {
    const bool isDrive = path.size() >= 2 && isAlpha(path[0]) && path[1] == ':';
    return isDrive && (path.size() == 2 || path[2] == '/') ? 2 : 0;
}

std::string_view withoutLeadingSlashes(std::string_view path) {
    return path.substr(std::min(path.find_first_not_of('/'), path.size()));
}

std::string_view afterFirstSlash(std::string_view path) {
    const size_t slash = path.find('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
}

std::string_view afterLastSlash(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

std::string withoutDots(std::string_view path) {
    const size_t drive = driveLength(path);
    const bool rooted = drive != 0 || path.empty() || path.starts_with('/');
    std::vector<std::string_view> kept;
    for (std::string_view rest = path.substr(drive); !rest.empty(); rest = afterFirstSlash(rest)) {
        const std::string_view name = rest.substr(0, rest.find('/'));
        if (name == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
        } else if (!name.empty() && name != "." && !(name == ".." && rooted)) {
            kept.push_back(name);
        }
    }
    std::string result = rooted ? std::string(path.substr(0, drive)) + '/' : "";
    for (const std::string_view name : kept) {
        result = joinPath(result, name);
    }
    if (result.empty()) {
        return ".";
    }
    return path.ends_with('/') ? joinPath(result, "") : result;
}

}  // namespace

std::string getTempDirectory() {
    return joinPath(os::temporaryDirectory(), "");
}

std::string getFullPathname(std::string_view path) {
    const std::string local = nativePath(path);
    if (local.empty()) {
        return {};
    }
    return withoutDots(local.starts_with('/') ? local : joinPath(currentDirectory(), local));
}

std::string getFilenamePart(std::string_view path) {
    const std::string local = nativePath(path);
    const std::string_view name = afterLastSlash(local);
    if (name == "." || name == "..") {
        return std::string(afterLastSlash(getFullPathname(local)));
    }
    return std::string(name);
}

std::string canonicalizePath(std::string_view path) {
    return withoutDots(nativePath(path));
}

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    if (!path.empty() && !path.ends_with('/')) {
        path += '/';
    }
    path += name;
    return path;
}

std::string_view withoutBaseDir(std::string_view path, std::string_view base) {
    return withoutLeadingSlashes(path.starts_with(base) ? path.substr(base.size()) : path);
}

namespace FileSys {

std::string removeFilenamePart(std::string_view path) {
    std::string local = nativePath(path);
    local.resize(local.rfind('/') + 1);
    return local;
}

std::string combineDirAndFilename(std::string_view directory, std::string_view path) {
    return joinPath(nativePath(trimmed(directory)), getFilenamePart(path));
}

bool isAbsolutePath(std::string_view path) {
    return nativePath(trimmed(path)).starts_with('/');
}

std::string stripPathRoot(std::string_view path) {
    constexpr std::string_view kLongShare = "//?/UNC/";
    constexpr std::string_view kLongPath = "//?/";
    constexpr std::string_view kDevicePath = "//./";
    constexpr std::string_view kShare = "//";

    const std::string slashed = withSlashes(path);
    std::string_view rest = slashed;
    if (rest.starts_with(kLongShare)) {
        rest = afterFirstSlash(afterFirstSlash(rest.substr(kLongShare.size())));
    } else if (rest.starts_with(kLongPath) || rest.starts_with(kDevicePath)) {
        rest.remove_prefix(kLongPath.size());
        rest.remove_prefix(driveLength(rest));
    } else if (rest.starts_with(kShare)) {
        rest = afterFirstSlash(afterFirstSlash(rest.substr(kShare.size())));
    } else {
        rest.remove_prefix(driveLength(rest));
    }
    return std::string(withoutLeadingSlashes(rest));
}

std::string toParentDirectory(std::string_view path) {
    std::string parent = nativePath(trimmed(path));
    if (parent.ends_with('/')) {
        parent.pop_back();
    }
    if (const size_t slash = parent.rfind('/'); slash != std::string::npos) {
        parent.resize(slash + 1);
    }
    return parent;
}

std::string resolveRelativePath(std::string_view base, std::string_view relative) {
    std::string directory = nativePath(trimmed(base));
    if (relative == ".") {
        return directory;
    }
    if (relative == "..") {
        return toParentDirectory(directory);
    }
    if (directory.empty()) {
        return nativePath(relative);
    }
    return joinPath(directory, stripPathRoot(relative));
}

std::string resolvePath(std::string_view base, std::string_view path) {
    return isAbsolutePath(path) ? nativePath(path) : resolveRelativePath(base, path);
}

}  // namespace FileSys
}  // namespace vantrel
