#pragma once

#include <string>

#include "core/output.h"
#include "fs/io/vantrel_handle.h"

namespace vantrel {

class _vnFileDataSource;

/// Writes a local file. It does not buffer: put a BufferedOutput in front for small writes.
/// To leave an existing file alone until the new content is complete, use ReplacementFile (fs/temp_file.h).
class OutputFile : public _vnOutput {
public:
    /// Creates the file or empties it; its permissions and links stay. An exclusive file cannot be one that is open
    /// elsewhere in the library, so a source is never emptied by mistake.
    [[nodiscard]] bool createFile(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::exclusive);
    /// Creates the file or goes to its end.
    [[nodiscard]] bool openForAppend(std::string_view path, LogBase& log);
    /// False when the system reports a failed write only now. The destructor closes too.
    bool closeOutputFile(LogBase& log) { return handle_.closeHandle(log); }

    bool isOpen() const { return handle_.isHandleOpen(); }
    const std::string& path() const { return path_; }
    const FileError& openError() const { return handle_.openError(); }

    /// Copies up to `limit` bytes from file to file inside the kernel, and gives their number. They are not counted
    /// in totalRead and totalWritten.
    std::optional<uint64_t> copyFrom(_vnFileDataSource& source, uint64_t limit, LogBase& log);

    /// Times are seconds since 1970. These two work on the closed file as well.
    bool setFileTime(int64_t time, LogBase& log);
    bool setFileTimes(int64_t accessed, int64_t modified, LogBase& log);
    [[nodiscard]] bool truncateAt(uint64_t size, LogBase& log);
    std::optional<uint64_t> getFileSize64(LogBase& log) const { return handle_.getFileSize64(log); }

    bool seekAbsolute(uint64_t position, LogBase& log) override;
    bool seekToEnd(LogBase& log) override;
    /// Goes back to the file as it was opened: what an appended file held before is kept.
    bool resetOutput(LogBase& log) override;
    uint64_t position() const override { return position_; }

protected:
    void adopt(VantrelHandle handle, std::string path);
    VantrelHandle& handle() { return handle_; }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;
    void startAt(std::string_view path, uint64_t position);

    VantrelHandle handle_;
    std::string path_;
    uint64_t start_ = 0;
    uint64_t position_ = 0;
    bool written_ = false;
};

}  // namespace vantrel
