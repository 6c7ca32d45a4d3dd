#include "fs/fileaccess/shell_link.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "fs/paths.h"

namespace vantrel {
namespace {

constexpr uint64_t kLargestShortcut = 100000;
constexpr uint32_t kHeaderSize = 76;
constexpr size_t kClassIdSize = 16;
constexpr size_t kHeaderSizeAfterFlags = 52;
constexpr uint32_t kHasName = 0x04;
constexpr int kMostExtraBlocks = 500;

/// The numbers by which the log names the field at which a file ends too soon.
enum FailPoint { kHeaderSizeField = 1, kFlags = 3, kIdListSize = 12, kItemSize = 13, kLinkInfo = 15, kNameLength = 16 };

struct ShellLinkStrings {
    std::string name;
    std::string relativePath;
    std::string workingDir;
    std::string arguments;
    std::string iconLocation;
};

Failure failAt(int failPoint, LogBase& log) {
    log.LogDataLong("failPoint", failPoint);
    return {};
}

/// Skips the rest of a structure whose size counts its own size field. A size too small for that is an error.
void skipSized(ByteReader& in, uint64_t size, size_t sizeOfField) {
    in.skip(size - sizeOfField);
}

void skipIdList(ByteReader& in, size_t remaining) {
    while (remaining >= sizeof(uint16_t)) {
        const size_t itemSize = in.u16le();
        if (itemSize == 0) return;
        remaining -= std::min(itemSize, remaining);
        skipSized(in, itemSize, sizeof(uint16_t));
    }
}

void skipExtraData(ByteReader& in) {
    for (int block = 0; block < kMostExtraBlocks; ++block) {
        const uint32_t blockSize = in.u32le();
        if (blockSize == 0) return;
        skipSized(in, blockSize, sizeof(uint32_t));
    }
}

std::optional<ShellLinkStrings> parseShellLink(ByteReader in, LogBase& log) {
    const uint32_t headerSize = in.u32le();
    if (!in.ok()) return failAt(kHeaderSizeField, log);
    if (headerSize != kHeaderSize) return std::nullopt;
    in.skip(kClassIdSize);
    const uint32_t flags = in.u32le();
    if (!in.ok()) return failAt(kFlags, log);
    in.skip(kHeaderSizeAfterFlags);
    const size_t idListSize = in.u16le();
    if (!in.ok()) return failAt(kIdListSize, log);
    skipIdList(in, idListSize);
    if (!in.ok()) return failAt(kItemSize, log);
    const uint32_t linkInfoSize = in.u32le();
    if (!in.ok()) return failAt(kLinkInfo, log);
    skipSized(in, linkInfoSize, sizeof(uint32_t));

    ShellLinkStrings strings;
    int index = 0;
    for (std::string* text :
         {&strings.name, &strings.relativePath, &strings.workingDir, &strings.arguments, &strings.iconLocation}) {
        if ((flags & kHasName << index) != 0) {
            const size_t length = in.u16le();
            if (!in.ok()) return failAt(kNameLength + 2 * index, log);
            *text = utf16BytesToUtf8(in.bytes(2 * length), std::endian::little);
        }
        ++index;
    }
    skipExtraData(in);
    if (!in.ok()) return failAt(kItemSize, log);
    return strings;
}

bool hasShortcutSuffix(std::string_view path) {
    return path.ends_with(".lnk") || path.ends_with(".LNK");
}

std::optional<ShellLinkStrings> readShellLink(std::string_view path, LogBase& log) {
    std::string file(trimmedRight(path));
    if (!hasShortcutSuffix(file)) file += ".lnk";
    const std::optional<uint64_t> size = FileSys::getFileSize64(file, log);
    DataBuffer bytes;
    if (!size || *size > kLargestShortcut || !loadFileUtf8(file, bytes, log)) return std::nullopt;
    return parseShellLink(bytes.view(), log);
}

std::optional<std::string> shortcutTarget(const ShellLinkStrings& strings, LogBase& log) {
    log.LogData("shortcutRelPath", strings.relativePath);
    log.LogData("shortcutWorkingDir", strings.workingDir);
    const std::string target = FileSys::resolveRelativePath(strings.workingDir, strings.relativePath);
    if (target.empty()) return log.fail("The shortcut names no target.");
    return canonicalizePath(target);
}

}  // namespace

FileType fileTypeWithShortcuts(std::string_view path, LogBase& log) {
    const FileType type = FileSys::getFileType(path, log);
    bool mayBeShortcut = type == FileType::regular && hasShortcutSuffix(path);
    if (type == FileType::missing && !path.empty() && FileSys::isFile(std::string(path) + ".lnk")) {
        log.LogInfo("Found shortcut by adding .lnk to path");
        mayBeShortcut = true;
    }
    return mayBeShortcut && readShellLink(path, log) ? FileType::shortcut : type;
}

std::optional<std::string> linkTarget(std::string_view path, LogBase& log) {
    const FileType type = fileTypeWithShortcuts(path, log);
    if (type == FileType::symbolicLink) return FileSys::getFinalPathName(path, log);
    if (const auto strings = type == FileType::shortcut ? readShellLink(path, log) : std::nullopt) {
        return shortcutTarget(*strings, log);
    }
    log.LogError("Not a symbolic link");
    log.LogData("linkPath", path);
    return std::nullopt;
}

}  // namespace vantrel
