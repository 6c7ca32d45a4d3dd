/*
 * Does the accounting shared by byte sinks and implements the sink that fills a memory buffer.
 * Written and lent bytes take different routes into the sink but meet in `countWritten`, which
 * adds to the total and checks for an abort. The buffer sink keeps its position as a distance from
 * the end, so that 0 means appending.
 */
#include "core/output.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/progress_monitor.h"

namespace vantrel {

bool _vnOutput::writeBytes(ByteView bytes, LogBase& log) {
    if (bytes.empty()) return true;
    if (!_writeBytes(bytes, log)) {
        failed_ = true;
        return log.fail("Failed to write bytes.");
    }
    return countWritten(bytes.size(), log);
}

bool _vnOutput::commitLent(size_t count, LogBase& log) {
    if (count == 0) return true;
    _commitLent(count);
    return countWritten(count, log);
}

bool _vnOutput::countWritten(size_t count, LogBase& log) {
    totalWritten_ += count;
    // True from either side means abort. The bytes are already in the sink and in the total by
    // then, although the caller gets a failure.
    if (progress_ ? progress_->consumeProgress(static_cast<int64_t>(count), log) : log.abortRequested()) {
        failed_ = true;
        return log.fail("Output aborted by application callback.");
    }
    return true;
}

bool OutputDataBuffer::seekAbsolute(uint64_t position, LogBase&) {
    // Limits how far a seek can grow the buffer: a position above UINT32_MAX is accepted only
    // within data that already exists.
    if (position > UINT32_MAX && position > target_.size() - start_) return false;
    // As in a file, a gap reads as zeros.
    if (start_ + position > target_.size()) target_.resize(start_ + position);
    // With a start of 10 and a size of 110, position 30 gives a distance of 70.
    distanceFromEnd_ = target_.size() - start_ - position;
    return true;
}

bool OutputDataBuffer::seekToEnd(LogBase&) {
    distanceFromEnd_ = 0;
    return true;
}

bool OutputDataBuffer::resetOutput(LogBase& log) {
    target_.truncate(start_);
    return seekToEnd(log);
}

MutableByteView OutputDataBuffer::lendRoom(size_t count) {
    // Lent room lies behind the last byte, so there is none to give while the position is further
    // back.
    if (distanceFromEnd_ != 0) return {};
    if (count > target_.capacity() - target_.size()) {
        // At least doubling the capacity keeps repeated small requests from reallocating each
        // time.
        target_.reserve(std::max(target_.size() + count, 2 * target_.capacity()));
    }
    return {target_.end(), target_.capacity() - target_.size()};
}

bool OutputDataBuffer::_writeBytes(ByteView bytes, LogBase&) {
    // At distance 3, a write of 5 bytes replaces 3 and appends 2, leaving the distance at 0.
    const size_t overwritten = std::min(bytes.size(), distanceFromEnd_);
    copyBytes(target_.end() - distanceFromEnd_, bytes.first(overwritten));
    distanceFromEnd_ -= overwritten;
    target_.append(bytes.subspan(overwritten));
    return true;
}

}  // namespace vantrel
