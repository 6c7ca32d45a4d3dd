#include "core/file_io.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/file_access.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "platform/caller_path.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr uint64_t kMaxLoadedSize = UINT32_MAX;
constexpr size_t kHeaderLengthSize = 4;

bool openCallersFile(NativeFile& file, std::string_view path, const OpenOptions& options, LogBase& log) {
    const std::string local = nativePath(path);
    const FileError error = openUnprotecting(file, local, options);
    if (error) logOpenFailure(local, error, log);
    return !error;
}

// Reads a file from front to back into buffers, and logs its own failures.
class FileLoader {
public:
    FileLoader(std::string_view path, LogBase& log) : path_(path), log_(log) {}

    bool open() { return openCallersFile(file_, path_, {}, log_) && succeeded(file_.status(status_), log_); }
    uint64_t size() const { return status_.size; }

    bool seek(uint64_t offset) {
        int64_t position = 0;
        return succeeded(file_.seek(static_cast<int64_t>(offset), SeekOrigin::begin, position), log_);
    }

    // Appends `count` bytes, or fewer when the file ends first.
    bool read(size_t count, DataBuffer& out) {
        MutableByteView room = out.extend(count);
        FileError error;
        for (size_t received = count; !room.empty() && received != 0; room = room.subspan(received)) {
            error = file_.read(room, received);
        }
        out.shorten(room.size());
        if (succeeded(error, log_)) return true;
        log_.LogData("path", path_);
        log_.LogData("current_dir", currentDirectory());
        return false;
    }

    // The reported size is only a first guess: pipes and generated files report 0 or a page, whatever they hold.
    bool readToEnd(DataBuffer& out) {
        constexpr size_t kBlockSize = 64 * 1024;
        uint64_t knownSize = size();
        for (size_t wanted = size() + 1; knownSize <= kMaxLoadedSize; wanted = kBlockSize) {
            const size_t sizeIfFull = out.size() + wanted;
            if (!read(wanted, out)) return false;
            if (out.size() < sizeIfFull) return true;
            knownSize = out.size();
        }
        log_.LogError("Out of memory for data buffer");
        log_.LogDataLong("fileSize", knownSize);
        return false;
    }

    bool isTooSmallForHeader() {
        if (size() < kHeaderLengthSize) log_.LogError("File is empty or too small");
        return size() < kHeaderLengthSize;
    }

    bool readHeader(size_t maxHeader, DataBuffer& header) {
        DataBuffer lengthBytes;
        if (!read(kHeaderLengthSize, lengthBytes)) return false;
        const size_t length = ByteReader(lengthBytes).u32le();
        if (length <= kHeaderLengthSize || length > maxHeader) return log_.fail("Invalid header size");

        const size_t headerSize = length - kHeaderLengthSize;
        if (!read(std::min<uint64_t>(headerSize, size()), header)) return false;
        if (header.size() == headerSize) return true;
        log_.LogError("Failed to read the entire header");
        log_.LogDataLong("numBytesRead", header.size());
        log_.LogDataLong("headerSize", headerSize);
        header.clear();
        return false;
    }

private:
    std::string_view path_;
    LogBase& log_;
    NativeFile file_;
    FileStatus status_;
};

bool writeWholeFile(std::string_view path, ByteView bytes, uint32_t permissions, LogBase& log) {
    if (path.empty()) return false;
    const OpenOptions replace{
        .access = FileAccessMode::write, .disposition = FileDisposition::createAlways, .permissions = permissions};
    NativeFile file;
    const bool opened = openCallersFile(file, path, replace, log);
    if (opened && succeeded(file.write(bytes), log) && succeeded(file.close(), log)) return true;
    log.LogData("filename", path);
    return log.fail(opened ? "Failed to write complete file (1)" : "Failed to write complete file (7)");
}

}  // namespace

bool loadFileUtf8(std::string_view path, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "loadFileX");
    out.clear();
    FileLoader file(path, log);
    if (!file.open()) return log.fail("Failed to open for read.");
    const bool loaded = file.readToEnd(out);
    if (!loaded) out.clear();
    return loaded;
}

bool loadFileChunk(std::string_view path, uint64_t offset, size_t maxBytes, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "loadFileChunk");
    if (maxBytes == 0) return false;
    out.clear();
    FileLoader file(path, log);
    if (!file.open() || file.size() <= offset) return false;
    const size_t count = std::min<uint64_t>(file.size() - offset, maxBytes);
    const bool loaded = file.seek(offset) && file.read(count, out) && out.size() == count;
    if (!loaded) out.clear();
    return loaded;
}

bool loadFromFile(std::string& text, std::string_view path, LogBase& log) {
    FileLoader file(path, log);
    if (!file.open()) return false;
    DataBuffer bytes;
    if (!file.readToEnd(bytes)) return log.fail("Failed to read data from file");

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
    FileLoader file(path, log);
    if (!file.open()) return false;
    if (file.isTooSmallForHeader() || file.readHeader(maxHeader, header)) return true;
    log.LogData("filePath", path);
    return false;
}

bool loadFileAfterHeader(std::string_view path, size_t maxHeader, DataBuffer& header, DataBuffer& content,
                         LogBase& log) {
    header.clear();
    content.clear();
    FileLoader file(path, log);
    if (!file.open()) return false;
    if (file.isTooSmallForHeader()) return true;
    if (file.readHeader(maxHeader, header)) return file.readToEnd(content);
    log.LogData("path", path);
    return false;
}

bool writeFileUtf8(std::string_view path, ByteView bytes, LogBase& log) {
    return writeWholeFile(path, bytes, OpenOptions::kDefaultPermissions, log);
}

bool writeSecretFile(std::string_view path, ByteView bytes, LogBase& log) {
    return writeWholeFile(path, bytes, OpenOptions::kOwnerOnly, log);
}

bool saveToFileIfModified(std::string_view path, ByteView bytes, LogBase& log) {
    LogNull quiet;
    DataBuffer present;
    if (loadFileUtf8(path, present, quiet) && equalBytes(present, bytes)) return true;
    return writeFileUtf8(path, bytes, log);
}

void appendLogLine(std::string_view path, std::string_view line) {
    constexpr OpenOptions kAppend{
        .access = FileAccessMode::write, .disposition = FileDisposition::openAlways, .alwaysAtEnd = true};
    NativeFile file;
    if (file.open(nativePath(path), kAppend)) return;
    static_cast<void>(file.write(asBytes(std::string(line) + '\n')));
}

}  // namespace vantrel
