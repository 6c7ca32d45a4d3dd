#pragma once

// The queue of bytes between a writing thread and a reading one.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// Why a stream's last read or write failed, as ReadFailReason and WriteFailReason show it.
enum class StreamFailure { none = 0, timedOut = 1, aborted = 2, ended = 3, broken = 4, noSource = 5 };

class _vnStreamBuf {
public:
    /// Queues the bytes. While the reader is far behind it then holds the writer back, for two seconds at most.
    /// False when that wait was aborted.
    [[nodiscard]] bool appendBytes(ByteView bytes, LogBase& log);
    /// Queues the bytes without waiting.
    void appendDb(DataBuffer bytes);
    void markEndOfData();

    /// Appends up to `maxBytes`, waiting for the first. Gives `ended` only when there was nothing left to take.
    StreamFailure readWithWait(size_t maxBytes, uint32_t timeoutMs, DataBuffer& out, LogBase& log);
    size_t takeAll(DataBuffer& out);

    bool hasUnreadData() const;
    /// The end is marked and everything has been read.
    bool isEndOfData() const;

    std::atomic<bool> flowControl = true;

private:
    size_t unread() const { return data_.size() - readPos_; }
    size_t takeUpTo(size_t maxBytes, DataBuffer& out);
    void queue(ByteView bytes);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    DataBuffer data_;
    size_t readPos_ = 0;
    bool endOfData_ = false;
    bool readerWaiting_ = false;
};

/// The place where one side of a stream keeps its buffer, which it may share with another stream.
class _vnStreamBufHolder {
public:
    using Buffer = std::shared_ptr<_vnStreamBuf>;

    Buffer getStreamBuf() const;
    /// Makes a buffer if there is none.
    Buffer ensureStreamBuf();
    /// Waits for another thread to provide one. Null after the time or an abort.
    Buffer awaitStreamBuf(uint32_t timeoutMs, LogBase& log);
    void setStreamBuf(Buffer buffer);
    bool hasUnreadData() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable filled_;
    Buffer buffer_;
};

/// Logs that a stream has two readers at once, which is not supported.
StreamFailure refuseSecondReader(LogBase& log);

}  // namespace vantrel
