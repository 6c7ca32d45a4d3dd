#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "platform/native_file.h"

namespace vantrel {

class LogBase;

/// The owner of one open local file. Every operation logs why it failed, and the file stays open after a failure.
class VantrelHandle {
public:
    static constexpr uint64_t kToTheEnd = std::numeric_limits<uint64_t>::max();

    /// The fixed-mode opens. Those that write make a read-only file writable first.
    [[nodiscard]] bool openForRead(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::shared);
    /// Creates the file or empties it.
    [[nodiscard]] bool openForWrite(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::shared);
    /// Creates the file or keeps its content.
    [[nodiscard]] bool openForReadWrite(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::shared);
    /// The same, positioned at the end.
    [[nodiscard]] bool openForAppend(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::shared);
    /// Opens exactly as the options say, waiting a moment for somebody else's lock to go.
    [[nodiscard]] bool openFile(std::string_view path, const OpenOptions& options, LogBase& log);

    /// Why the last open failed.
    const FileError& openError() const { return openError_; }
    bool isHandleOpen() const { return file_.isOpen(); }
    /// False when the system reports a failed write only now.
    bool closeHandle(LogBase& log);

    /// One read, which gives 0 only at the end of the file.
    std::optional<size_t> readRaw(MutableByteView buffer, LogBase& log);
    /// Fills the buffer unless the file ends first.
    std::optional<size_t> readBytes(MutableByteView buffer, LogBase& log);
    [[nodiscard]] bool writeBytes(ByteView bytes, LogBase& log);
    /// Copies from the position of `source` until `limit` bytes or its end; gives their number. Notices an abort.
    std::optional<uint64_t> copyFrom(VantrelHandle& source, uint64_t limit, LogBase& log);

    [[nodiscard]] bool seekAbsolute(int64_t position, LogBase& log);
    [[nodiscard]] bool seekRelative(int64_t offset, SeekOrigin origin, LogBase& log);
    [[nodiscard]] bool setFilePointerToEnd(LogBase& log);
    std::optional<uint64_t> getFilePosition64(LogBase& log);
    [[nodiscard]] bool truncateAt(uint64_t size, LogBase& log);

    std::optional<uint64_t> getFileSize64(LogBase& log) const;
    /// Size, permissions and times.
    std::optional<FileStatus> getStatus(LogBase& log) const;
    /// Times are seconds since 1970.
    bool setFileTimes(int64_t accessed, int64_t modified, LogBase& log);
    /// Takes over the owner and permissions of another file, which this one is going to replace.
    [[nodiscard]] bool adoptAccessOf(const std::string& path, LogBase& log);

private:
    bool openLocalFile(std::string_view path, const OpenOptions& options, LogBase& log);

    NativeFile file_;
    FileError openError_;
};

}  // namespace vantrel
