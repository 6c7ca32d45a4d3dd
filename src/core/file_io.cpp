#include "core/file_io.h"

#include <algorithm>
#include <cerrno>

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "platform/system_info.h"
#include "platform/whole_file.h"

namespace vantrel {
namespace {

constexpr uint64_t kMaxLoadedSize = UINT32_MAX;
constexpr size_t kHeaderLengthSize = 4;

bool checkOpened(const WholeFile& file, std::string_view path, LogBase& log) {
    if (file.isOpen()) return true;
    log.LogSystemError(errno);
    log.LogData("path", path);
    return false;
}

Failure failRead(std::string_view path, LogBase& log) {
    log.LogSystemError(errno);
    log.LogData("path", path);
    log.LogData("current_dir", currentDirectory());
    return {};
}

// Appends `count` bytes, or fewer when the file ends first.
bool appendFrom(WholeFile& file, size_t count, DataBuffer& out) {
    const auto received = file.read(out.extend(count));
    out.shorten(count - received.value_or(0));
    return received.has_value();
}

// The reported size is only a first guess: generated files report 0 or a page size, whatever they hold.
bool readToEnd(WholeFile& file, std::string_view path, DataBuffer& out, LogBase& log) {
    constexpr size_t kBlockSize = 64 * 1024;
    uint64_t knownSize = file.size();
    for (size_t wanted = file.size() + 1; knownSize <= kMaxLoadedSize; wanted = kBlockSize) {
        const size_t sizeIfFull = out.size() + wanted;
        if (!appendFrom(file, wanted, out)) return failRead(path, log);
        if (out.size() < sizeIfFull) return true;
        knownSize = out.size();
    }
    log.LogError("Out of memory for data buffer");
    log.LogDataLong("fileSize", knownSize);
    return false;
}

bool readHeader(WholeFile& file, size_t maxHeader, DataBuffer& header, LogBase& log) {
    uint8_t lengthBytes[kHeaderLengthSize];
    if (file.read(lengthBytes) != kHeaderLengthSize) return false;
    const size_t length = loadLe32(lengthBytes);
    if (length <= kHeaderLengthSize || length > maxHeader) return log.fail("Invalid header size");

    const size_t headerSize = length - kHeaderLengthSize;
    if (!appendFrom(file, std::min<uint64_t>(headerSize, file.size()), header)) return false;
    if (header.size() == headerSize) return true;
    log.LogError("Failed to read the entire header");
    log.LogDataLong("numBytesRead", header.size());
    log.LogDataLong("headerSize", headerSize);
    header.clear();
    return false;
}

bool isTooSmallForHeader(const WholeFile& file, LogBase& log) {
    if (file.size() < kHeaderLengthSize) log.LogError("File is empty or too small");
    return file.size() < kHeaderLengthSize;
}

}  // namespace

bool loadFileUtf8(std::string_view path, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "loadFileX");
    out.clear();
    WholeFile file(path, WholeFile::Mode::Read);
    if (!checkOpened(file, path, log)) return log.fail("Failed to open for read.");
    const bool loaded = readToEnd(file, path, out, log);
    if (!loaded) out.clear();
    return loaded;
}

bool loadFileChunk(std::string_view path, uint64_t offset, size_t maxBytes, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "loadFileChunk");
    if (maxBytes == 0) return false;
    out.clear();
    WholeFile file(path, WholeFile::Mode::Read);
    if (!checkOpened(file, path, log) || file.size() <= offset) return false;
    const size_t count = std::min<uint64_t>(file.size() - offset, maxBytes);
    const bool loaded = file.seek(offset) && appendFrom(file, count, out) && out.size() == count;
    if (!loaded) out.clear();
    return loaded;
}

bool loadFromFile(std::string& text, std::string_view path, LogBase& log) {
    WholeFile file(path, WholeFile::Mode::Read);
    if (!checkOpened(file, path, log)) return false;
    DataBuffer bytes;
    if (!readToEnd(file, path, bytes, log)) return log.fail("Failed to read data from file");

    if (bytes.text().starts_with("\xFF\xFE")) {
        text += utf16BytesToUtf8(bytes.view().subspan(2), std::endian::little);
    } else if (bytes.text().starts_with("\xFE\xFF")) {
        text += utf16BytesToUtf8(bytes.view().subspan(2), std::endian::big);
    } else {
        text += bytes.size() > kUtf8Bom.size() ? withoutUtf8Bom(bytes.text()) : bytes.text();
    }
    return true;
}

std::optional<std::string> createFromFile(std::string_view pathOrUrl, LogBase& log) {
    // The third slash is the root of the path.
    if (beginsWithIgnoreCase(pathOrUrl, "file:///")) pathOrUrl.remove_prefix(std::string_view("file://").size());
    std::string text;
    if (!loadFromFile(text, pathOrUrl, log)) return std::nullopt;
    return text;
}

bool loadFileHeader(std::string_view path, size_t maxHeader, DataBuffer& header, LogBase& log) {
    header.clear();
    WholeFile file(path, WholeFile::Mode::Read);
    if (!checkOpened(file, path, log)) return false;
    if (isTooSmallForHeader(file, log) || readHeader(file, maxHeader, header, log)) return true;
    log.LogData("filePath", path);
    return false;
}

bool loadFileAfterHeader(std::string_view path, size_t maxHeader, DataBuffer& header, DataBuffer& content,
                         LogBase& log) {
    header.clear();
    content.clear();
    WholeFile file(path, WholeFile::Mode::Read);
    if (!checkOpened(file, path, log)) return false;
    if (isTooSmallForHeader(file, log)) return true;
    if (readHeader(file, maxHeader, header, log)) return readToEnd(file, path, content, log);
    log.LogData("path", path);
    return false;
}

bool writeFileUtf8(std::string_view path, ByteView bytes, LogBase& log) {
    if (path.empty()) return false;
    WholeFile file(path, WholeFile::Mode::Replace);
    const bool opened = file.isOpen();
    if (opened && file.writeAndClose(bytes)) return true;
    log.LogSystemError(errno);
    log.LogData("filename", path);
    return log.fail(opened ? "Failed to write complete file (1)" : "Failed to write complete file (7)");
}

bool saveToFileIfModified(std::string_view path, ByteView bytes, LogBase& log) {
    LogNull quiet;
    DataBuffer present;
    if (loadFileUtf8(path, present, quiet) && equalBytes(present, bytes)) return true;
    return writeFileUtf8(path, bytes, log);
}

void appendLogLine(std::string_view path, std::string_view line) {
    WholeFile file(path, WholeFile::Mode::Append);
    if (file.isOpen()) static_cast<void>(file.writeAndClose(asBytes(std::string(line) + '\n')));
}

}  // namespace vantrel
