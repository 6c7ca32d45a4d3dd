#include "core/data_source.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/output.h"
#include "core/progress_monitor.h"

namespace vantrel {

std::optional<size_t> _vnDataSource::read(MutableByteView buffer, LogBase& log) {
    if (buffer.empty()) return 0;
    const std::optional<size_t> count = _readSource(buffer, log);
    if (!count) return std::nullopt;
    totalRead_ += *count;
    if (progress_ ? progress_->consumeProgress(static_cast<int64_t>(*count), log) : log.abortRequested()) {
        return log.fail("Source read aborted by application callback.");
    }
    return count;
}

std::optional<size_t> _vnDataSource::readFully(MutableByteView buffer, LogBase& log) {
    size_t filled = 0;
    while (const std::optional<size_t> count = read(buffer.subspan(filled), log)) {
        if (*count == 0) return filled;
        filled += *count;
    }
    return std::nullopt;
}

bool _vnDataSource::copyToOutput(_vnOutput& output, LogBase& log) {
    DataBuffer storage;
    const MutableByteView block = storage.extend(kStreamBlockSize);
    while (const std::optional<size_t> count = read(block, log)) {
        if (*count == 0) return true;
        if (!output.writeBytes(block.first(*count), log)) return log.fail("Failed to write data to output.");
    }
    return log.fail(log.abortRequested() ? "Copy-to-output aborted in application event callback."
                                         : "Failed to read more from data source.");
}

bool _vnMemoryDataSource::seekAbsolute(uint64_t position, LogBase&) {
    if (position > bytes_.size()) return false;
    position_ = position;
    return true;
}

std::optional<size_t> _vnMemoryDataSource::_readSource(MutableByteView buffer, LogBase&) {
    const size_t count = std::min(buffer.size(), bytes_.size() - position_);
    copyBytes(buffer.data(), bytes_.subspan(position_, count));
    position_ += count;
    return count;
}

}  // namespace vantrel
