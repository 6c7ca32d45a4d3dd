#pragma once

// Random access to the bytes of an archive, whether it lies in memory or in a file.

#include <string>

#include "core/data_buffer.h"
#include "core/data_source.h"
#include "fs/io/file_source.h"

namespace vantrel {

/// A file is never read whole. A view that one of the reads returns lasts until the next operation.
class MemoryData {
public:
    void setMemData(DataBuffer bytes);
    /// The caller keeps the bytes alive.
    void borrowMemData(ByteView bytes);
    [[nodiscard]] bool setFromFile(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::shared);
    void clearMemData();

    bool isFileBacked() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    /// Meaningful when file-backed.
    const FileStatus& fileStatus() const { return file_.status(); }
    uint64_t getSize64() const { return isFileBacked() ? fileStatus().size : memory_.size(); }

    /// Exactly `count` bytes.
    std::optional<ByteView> getMemData(uint64_t address, size_t count, LogBase& log);
    /// Up to `most` bytes; none at or beyond the end.
    std::optional<ByteView> getMemDataAvail(uint64_t address, size_t most, LogBase& log);
    /// Fills `buffer` as far as the data goes and gives the count. Large reads bypass the window.
    std::optional<size_t> readAt(uint64_t address, MutableByteView buffer, LogBase& log);
    /// The first address from `address` on where the bytes of `value` stand, least significant first.
    std::optional<uint64_t> findUint32(uint64_t address, uint32_t value, LogBase& log);

private:
    size_t available(uint64_t address, size_t most) const;
    std::optional<size_t> readFile(uint64_t address, MutableByteView buffer, LogBase& log);

    ByteView memory_;
    std::string path_;
    _vnFileDataSource file_;
    DataBuffer held_;  ///< the owned bytes, or the window on the file
    uint64_t windowAddress_ = 0;
};

/// One stretch of a MemoryData, which must outlive it. Positions count from the start of the stretch.
class MemDataObjSource final : public _vnDataSource {
public:
    MemDataObjSource(MemoryData& data, uint64_t start, uint64_t length) : data_(data), start_(start), length_(length) {}

    /// A position beyond the stretch means its end.
    bool seekAbsolute(uint64_t position, LogBase& log) override;
    uint64_t position() const override { return position_; }
    std::optional<uint64_t> size() const override { return length_; }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    MemoryData& data_;
    uint64_t start_;
    uint64_t length_;
    uint64_t position_ = 0;
};

}  // namespace vantrel
