#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "platform/file_status.h"

namespace vantrel {

enum class FileAccessMode { read, write, readWrite };

/// What an open does about a file that exists, or does not.
enum class FileDisposition { createNew = 1, createAlways, openExisting, openAlways, truncateExisting };

/// An exclusive open fails while anybody else has the file open through this library (or holds a `flock` on it),
/// and keeps such openers out in turn.
enum class FileSharing { shared, exclusive };

enum class SeekOrigin { begin = 0, current = 1, end = 2 };

struct OpenOptions {
    static constexpr uint32_t kDefaultPermissions = 0666;
    static constexpr uint32_t kOwnerOnly = 0600;

    FileAccessMode access = FileAccessMode::read;
    FileDisposition disposition = FileDisposition::openExisting;
    FileSharing sharing = FileSharing::shared;
    uint32_t permissions = kDefaultPermissions;  ///< of a new file, before the umask
    bool alwaysAtEnd = false;                    ///< every write appends, also when others write to the file
};

/// An open file of the operating system. It logs nothing; fs/vantrel_handle.h adds the messages.
class NativeFile {
public:
    NativeFile() = default;
    NativeFile(NativeFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, kClosed)) {}
    NativeFile& operator=(NativeFile&& other) noexcept;
    ~NativeFile();

    /// Refuses a directory. The file is emptied, where that is asked, only once the lock is held.
    FileError open(const std::string& path, const OpenOptions& options);
    /// Some file systems report a failed write only here.
    FileError close();
    bool isOpen() const { return descriptor_ != kClosed; }

    /// One read; `count` is 0 at the end of the file.
    FileError read(std::span<uint8_t> buffer, size_t& count);
    /// Writes everything.
    FileError write(std::span<const uint8_t> bytes);
    /// Copies up to `limit` bytes from the position of `source`, inside the kernel where it can.
    /// `count` is 0 at the end of the source.
    FileError copyFrom(NativeFile& source, size_t limit, size_t& count);

    FileError seek(int64_t offset, SeekOrigin origin, int64_t& position);
    FileError truncate(uint64_t size);
    FileError status(FileStatus& status) const;
    FileError setTimes(int64_t accessed, int64_t modified);
    FileError setPermissions(uint32_t permissions);
    /// Gives the file the permissions and, as far as the process may, the owner of the file at `path`.
    FileError adoptAccessOf(const std::string& path);

private:
    static constexpr int kClosed = -1;

    FileError prepare(const OpenOptions& options);

    int descriptor_ = kClosed;
};

}  // namespace vantrel
