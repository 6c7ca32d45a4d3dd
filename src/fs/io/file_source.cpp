#include "fs/io/file_source.h"

#include "core/log_base.h"

namespace vantrel {

bool _vnFileDataSource::openDataSourceFile(std::string_view path, LogBase& log, FileSharing sharing) {
    const auto status = handle_.openForRead(path, log, sharing) ? handle_.getStatus(log) : std::nullopt;
    status_ = status.value_or(FileStatus{});
    position_ = 0;
    return status.has_value() || log.fail("Failed to open file data source.");
}

bool _vnFileDataSource::seekAbsolute(uint64_t position, LogBase& log) {
    if (!handle_.seekAbsolute(static_cast<int64_t>(position), log)) return false;
    position_ = position;
    return true;
}

std::optional<uint64_t> _vnFileDataSource::size() const {
    return status_.isRegular() ? std::optional(status_.size) : std::nullopt;
}

std::optional<size_t> _vnFileDataSource::_readSource(MutableByteView buffer, LogBase& log) {
    const std::optional<size_t> count = handle_.readRaw(buffer, log);
    position_ += count.value_or(0);
    return count;
}

}  // namespace vantrel
