/*
 * Passes progress from a running task to the threads watching it. The mutex guards the list of
 * entries; the percentage is an atomic outside it.
 */
#include "frame/async_progress_event.h"

namespace vantrel {

bool AsyncProgressEvent::PercentDone(uint32_t percent) {
    lastPercent_ = static_cast<int>(percent);
    return abortRequested;
}

void AsyncProgressEvent::ProgressInfo(Text name, Text value) {
    const std::lock_guard lock(mutex_);
    if (keepProgressLog) infos_.push_back({std::string(name), std::string(value)});
}

int AsyncProgressEvent::getNumProgressInfo() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(infos_.size());
}

std::optional<AsyncProgressEvent::Info> AsyncProgressEvent::getProgressInfo(int index) const {
    const std::lock_guard lock(mutex_);
    // Entries may have gone since the caller asked for the count, so the index is checked under
    // the lock.
    if (index < 0 || index >= std::ssize(infos_)) return std::nullopt;
    return infos_[static_cast<size_t>(index)];
}

void AsyncProgressEvent::removeProgressInfo(int index) {
    const std::lock_guard lock(mutex_);
    // Later entries move down by one: removing index 0 twice drops the first two.
    if (index >= 0 && index < std::ssize(infos_)) infos_.erase(infos_.begin() + index);
}

void AsyncProgressEvent::clearProgressInfo() {
    const std::lock_guard lock(mutex_);
    infos_.clear();
}

}  // namespace vantrel
