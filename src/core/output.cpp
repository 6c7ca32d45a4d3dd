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
    totalWritten_ += bytes.size();
    if (progress_ ? progress_->consumeProgress(std::ssize(bytes), log) : log.abortRequested()) {
        failed_ = true;
        return log.fail("Output aborted by application callback.");
    }
    return true;
}

bool OutputDataBuffer::seekAbsolute(uint64_t position, LogBase&) {
    if (position > UINT32_MAX && position > target_.size() - start_) return false;
    // As in a file, a gap reads as zeros.
    if (start_ + position > target_.size()) target_.resize(start_ + position);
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

bool OutputDataBuffer::_writeBytes(ByteView bytes, LogBase&) {
    const size_t overwritten = std::min(bytes.size(), distanceFromEnd_);
    copyBytes(target_.end() - distanceFromEnd_, bytes.first(overwritten));
    distanceFromEnd_ -= overwritten;
    target_.append(bytes.subspan(overwritten));
    return true;
}

}  // namespace vantrel
