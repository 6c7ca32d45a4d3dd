#include "fs/stream/stream_buffer.h"

#include <algorithm>
#include <chrono>

#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr size_t kFlowControlThreshold = 4 * 1024 * 1024;
constexpr uint32_t kWriterWaitMs = 2000;

/// An abort request wakes nobody, so a wait looks for one this often.
constexpr std::chrono::milliseconds kAbortCheckInterval{50};

template <class Predicate>
StreamFailure await(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
                    const LogBase& log, Predicate ready) {
    using Clock = std::chrono::steady_clock;
    if (ready()) return StreamFailure::none;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition.wait_until(lock, std::min(deadline, Clock::now() + kAbortCheckInterval), ready)) {
        if (log.abortRequested()) return StreamFailure::aborted;
        if (Clock::now() >= deadline) return StreamFailure::timedOut;
    }
    return StreamFailure::none;
}

}  // namespace

void _vnStreamBuf::queue(ByteView bytes) {
    // Dropping the read bytes only once they outnumber the rest keeps the cost of moving linear.
    if (readPos_ > unread()) data_.removeChunk(0, std::exchange(readPos_, 0));
    data_.append(bytes);
}

bool _vnStreamBuf::appendBytes(ByteView bytes, LogBase& log) {
    if (bytes.empty()) return true;
    std::unique_lock lock(mutex_);
    queue(bytes);
    changed_.notify_all();
    const auto mayGoOn = [this] { return !flowControl || unread() <= kFlowControlThreshold; };
    return await(changed_, lock, kWriterWaitMs, log, mayGoOn) != StreamFailure::aborted;
}

void _vnStreamBuf::appendDb(DataBuffer bytes) {
    const std::lock_guard lock(mutex_);
    if (unread() == 0) {
        data_ = std::move(bytes);
        readPos_ = 0;
    } else {
        queue(bytes);
    }
    changed_.notify_all();
}

void _vnStreamBuf::markEndOfData() {
    const std::lock_guard lock(mutex_);
    endOfData_ = true;
    changed_.notify_all();
}

StreamFailure _vnStreamBuf::readWithWait(size_t maxBytes, uint32_t timeoutMs, DataBuffer& out, LogBase& log) {
    std::unique_lock lock(mutex_);
    if (readerWaiting_) return refuseSecondReader(log);
    readerWaiting_ = true;
    const StreamFailure failure = await(changed_, lock, timeoutMs, log, [this] { return unread() > 0 || endOfData_; });
    readerWaiting_ = false;
    if (failure != StreamFailure::none) return failure;
    return takeUpTo(maxBytes, out) > 0 ? StreamFailure::none : StreamFailure::ended;
}

size_t _vnStreamBuf::takeAll(DataBuffer& out) {
    const std::lock_guard lock(mutex_);
    return takeUpTo(SIZE_MAX, out);
}

size_t _vnStreamBuf::takeUpTo(size_t maxBytes, DataBuffer& out) {
    const size_t count = std::min(unread(), maxBytes);
    if (count == data_.size() && out.empty()) {
        std::swap(out, data_);
    } else {
        out.append(data_.view().subspan(readPos_, count));
        readPos_ += count;
    }
    changed_.notify_all();
    return count;
}

bool _vnStreamBuf::hasUnreadData() const {
    const std::lock_guard lock(mutex_);
    return unread() > 0;
}

bool _vnStreamBuf::isEndOfData() const {
    const std::lock_guard lock(mutex_);
    return endOfData_ && unread() == 0;
}

_vnStreamBufHolder::Buffer _vnStreamBufHolder::getStreamBuf() const {
    const std::lock_guard lock(mutex_);
    return buffer_;
}

_vnStreamBufHolder::Buffer _vnStreamBufHolder::ensureStreamBuf() {
    const std::lock_guard lock(mutex_);
    if (!buffer_) {
        buffer_ = std::make_shared<_vnStreamBuf>();
        filled_.notify_all();
    }
    return buffer_;
}

_vnStreamBufHolder::Buffer _vnStreamBufHolder::awaitStreamBuf(uint32_t timeoutMs, LogBase& log) {
    std::unique_lock lock(mutex_);
    await(filled_, lock, timeoutMs, log, [this] { return buffer_ != nullptr; });
    return buffer_;
}

void _vnStreamBufHolder::setStreamBuf(Buffer buffer) {
    const std::lock_guard lock(mutex_);
    buffer_ = std::move(buffer);
    filled_.notify_all();
}

bool _vnStreamBufHolder::hasUnreadData() const {
    const Buffer buffer = getStreamBuf();
    return buffer && buffer->hasUnreadData();
}

StreamFailure refuseSecondReader(LogBase& log) {
    log.LogError("Error: Another thread is waiting on the same stream data.");
    return StreamFailure::broken;
}

}  // namespace vantrel
