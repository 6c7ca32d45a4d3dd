#pragma once

#include "core/data_source.h"
#include "fs/io/vantrel_handle.h"

namespace vantrel {

/// Reads a local file. It does not buffer: put a BufferedSource in front for small reads.
class _vnFileDataSource final : public _vnDataSource {
public:
    [[nodiscard]] bool openDataSourceFile(std::string_view path, LogBase& log,
                                          FileSharing sharing = FileSharing::shared);
    void closeFile() { handle_ = {}; }

    /// Why the last open failed, for callers that word their own errors.
    bool notFound() const { return handle_.openError().isNotFound(); }
    bool accessDenied() const { return handle_.openError().isDenied(); }

    /// Size, permissions and times as they were when the file was opened.
    const FileStatus& status() const { return status_; }

    bool seekAbsolute(uint64_t position, LogBase& log) override;
    uint64_t position() const override { return position_; }
    /// Unknown for a device or a pipe.
    std::optional<uint64_t> size() const override;

private:
    friend class OutputFile;

    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    VantrelHandle handle_;
    FileStatus status_;
    uint64_t position_ = 0;
};

}  // namespace vantrel
