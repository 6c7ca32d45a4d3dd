#include "fs/io/source_filters.h"

#include <algorithm>

#include "core/checksums.h"
#include "fs/io/data_transform.h"

namespace vantrel {

std::optional<size_t> TransformSource::_readSource(MutableByteView buffer, LogBase& log) {
    const std::optional<size_t> count = source_.read(buffer, log);
    return count && transform_.decodeInPlace(buffer.first(*count), log) ? count : std::nullopt;
}

std::optional<size_t> Crc32Source::_readSource(MutableByteView buffer, LogBase& log) {
    const std::optional<size_t> count = source_.read(buffer, log);
    crc_ = crc32Update(crc_, buffer.first(count.value_or(0)));
    return count;
}

bool BufferedSource::refill(LogBase& log) {
    start_ += std::exchange(next_, 0);
    block_.clear();
    const std::optional<size_t> count = source_.read(block_.extend(kStreamBlockSize), log);
    block_.truncate(count.value_or(0));
    failed_ = !count;
    return !block_.empty();
}

std::optional<size_t> BufferedSource::_readSource(MutableByteView buffer, LogBase& log) {
    if (next_ == block_.size() && !refill(log) && failed_) return std::nullopt;
    const size_t count = std::min(buffer.size(), block_.size() - next_);
    copyBytes(buffer.data(), block_.view().subspan(next_, count));
    next_ += count;
    return count;
}

bool BufferedSource::seekAbsolute(uint64_t position, LogBase& log) {
    if (position < start_ || position - start_ > block_.size()) {
        if (!source_.seekAbsolute(position, log)) return false;
        block_.clear();
        start_ = position;
    }
    next_ = position - start_;
    return true;
}

}  // namespace vantrel
