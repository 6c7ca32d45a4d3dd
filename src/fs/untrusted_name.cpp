/*
 * Turns a name from outside into a path below a chosen folder, or refuses it. joinUntrustedName
 * strips the root, replaces characters, folds the result into a relative path and then looks on
 * disk for symbolic links along it. The order counts, because each test relies on the form that
 * the step before it produced. isNotSymbolicLink asks the disk about one path, while
 * isSingleComponent judges the text alone. No state is kept between calls.
 */
#include "fs/untrusted_name.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "fs/paths.h"
#include "platform/caller_path.h"
#include "platform/file_status.h"

namespace vantrel {
namespace {

constexpr size_t kNone = std::string_view::npos;

/// A drive's colon stands no further in than this, even behind a "\\?\" prefix.
constexpr size_t kLastDriveColon = 7;

// Compares the part before the first dot, whatever its case. "COM1.txt" gives the stem "com1",
// four characters ending in a digit, and is reserved; "common.txt" and "com.txt" are not.
bool isReservedName(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot == kNone) {
        return false;
    }
    const std::string stem = lowerAscii(name.substr(0, dot));
    if (stem.starts_with("com") || stem.starts_with("lpt")) {
        return stem.size() == 4 && isDigit(stem.back());
    }
    return stem == "con" || stem == "clock$" || stem == "prn" || stem == "aux" || stem == "nul";
}

/// True when `folder` + `relative` passes through or ends in a symbolic link below the folder.
bool meetsLink(const std::string& folder, std::string_view relative) {
    // Tests each leading part in turn: for "a/b/c" that is "a", "a/b" and "a/b/c". At the last one
    // `end` is kNone, so substr takes the whole text.
    for (size_t end = relative.find('/');; end = relative.find('/', end + 1)) {
        FileStatus status;
        // A part whose status cannot be read, such as one that does not exist yet, ends the walk
        // with no link found.
        if (os::queryStatus(joinPath(folder, relative.substr(0, end)), Links::noFollow, status)) {
            return false;
        }
        if (status.kind == FileKind::symbolicLink) {
            return true;
        }
        if (end == kNone) {
            return false;
        }
    }
}

bool staysInside(const std::string& folder, std::string_view relative, LogBase& log) {
    // Only the front is examined, so the path must already be canonical, with no ".." left further
    // in. A name such as "..x" passes.
    if (relative == ".." || relative.starts_with("../")) {
        return log.fail("Refusing a name that leads out of the target directory.");
    }
    return !meetsLink(folder, relative) || log.fail("Refusing a name that leads through a symbolic link.");
}

}  // namespace

std::optional<std::string> joinUntrustedName(std::string_view folder, std::string_view name, LogBase& log) {
    if (name.find('\0') != kNone || folder.find('\0') != kNone) {
        return log.fail("Refusing a name that holds a zero byte.");
    }
    // Sanitising drops characters, which can bring a root or a ".." to light: it comes before the tests.
    const std::string sanitized = FileSys::sanitizeWindowsFilename(FileSys::stripPathRoot(name), true);
    // The "./" keeps the text relative even if it begins with a slash, and gives an empty name the
    // form "." that is tested below.
    const std::string relative = canonicalizePath("./" + sanitized);
    const std::string directory = nativePath(folder);
    if (relative == ".") {
        return directory.empty() ? "." : joinPath(directory, "");
    }
    // Many operations trim the path they are given, so it has to stay inside the folder in that form too.
    const std::string_view shortened = trimmedRight(relative);
    // The name ".. " with a blank at its end differs from "..", but becomes that once trimmed. The
    // second test is skipped when trimming changes nothing.
    if (!staysInside(directory, relative, log) || (shortened != relative && !staysInside(directory, shortened, log))) {
        log.LogData("name", name);
        return std::nullopt;
    }
    // Without a folder in front, trimming " /x" would leave the absolute path "/x"; the "."
    // prevents that.
    return joinPath(directory.empty() && trimmedLeft(relative) != relative ? "." : directory, relative);
}

bool isNotSymbolicLink(const std::string& path, LogBase& log) {
    FileStatus status;
    // A path whose status cannot be read counts as no link, so one that is still to be created
    // passes.
    if (os::queryStatus(nativePath(path), Links::noFollow, status) || status.kind != FileKind::symbolicLink) {
        return true;
    }
    log.LogError("Refusing a name that leads through a symbolic link.");
    log.LogData("localPath", path);
    return false;
}

bool isSingleComponent(std::string_view name) {
    // The length 3 is given because the literal holds a zero byte, at which the view would
    // otherwise end.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == kNone;
}

std::string FileSys::sanitizeWindowsFilename(std::string_view path, bool checkReserved) {
    constexpr std::string_view kForbidden = "|*<>\"";
    constexpr std::string_view kLongPrefix = "\\\\?";

    const size_t firstColon = path.find(':');
    // The drive colon's place is counted in UTF-16 units, as the names were once stored.
    const bool driveColon = firstColon != kNone && utf16Length(path.substr(0, firstColon)) <= kLastDriveColon;
    const size_t prefix = path.find(kLongPrefix);
    // In "\\?\C:\x" the prefix starts at 0, so the question mark at index 2 is the one that stays.
    const size_t keptQuestionMark = prefix == kNone ? kNone : prefix + kLongPrefix.size() - 1;
    std::string result;
    for (size_t index = 0; index < path.size(); ++index) {
        const char character = path[index];
        // In "C:\a:b" the colon at index 1 stays and the one at index 4 becomes '_'.
        const bool strayColon = character == ':' && firstColon != 0 && (index != firstColon || !driveColon);
        const bool strayQuestionMark = character == '?' && index != keptQuestionMark;
        if (strayColon || strayQuestionMark || kForbidden.find(character) != kNone) {
            result += '_';
        } else if (character != '\r' && character != '\n') {
            result += character;
        }
    }
    // Without a separator find_last_of gives npos, and adding 1 wraps that to 0, the start of the
    // name.
    const size_t nameStart = result.find_last_of("/\\") + 1;
    // The cleaned text is tested, not `path`, since dropping a line end can itself form a device
    // name.
    if (checkReserved && isReservedName(std::string_view(result).substr(nameStart))) {
        result.insert(nameStart, 1, '_');
    }
    return result;
}

}  // namespace vantrel
