/*
 * Serves each end of a stream from a file when a path is set, else from a buffer that another
 * thread may supply. Files are opened on first use under mutex_, and that lock is let go before
 * any wait on a buffer. The source tracks what is left in remaining_ and endReached_, the sink
 * refuses writes once closed_ is set, and copyToFile() locks both sides to move bytes directly
 * between their files.
 */
#include "fs/stream/stream_sides.h"

#include <algorithm>

#include "core/log_base.h"

namespace vantrel {
namespace {

// How long a side waits for another thread to give it a buffer.
constexpr uint32_t kLeastSourceWaitMs = 250;
constexpr uint32_t kSinkWaitMs = 5000;

StreamFailure brokenOrAborted(const LogBase& log) {
    return log.abortRequested() ? StreamFailure::aborted : StreamFailure::broken;
}

}  // namespace

std::string StreamSide::filePath() const {
    const std::lock_guard lock(mutex_);
    return path_;
}

void StreamSide::setFilePath(std::string_view path) {
    const std::lock_guard lock(mutex_);
    path_ = path;
    // Kept as an atomic beside the path so that hasFile() needs no lock; openFile() and
    // remainingInFile() ask it with mutex_ already held.
    hasFile_ = !path.empty();
}

// The caller holds mutex_. A failed opening leaves file_ empty, so the next write tries again.
StreamFailure StreamSink::openFile(LogBase& log) {
    if (closed_) {
        log.LogError("Stream already closed.");
        return StreamFailure::ended;
    }
    if (file_ || !hasFile()) return StreamFailure::none;
    file_.emplace();
    if (append ? file_->openForAppend(path(), log) : file_->createFile(path(), log)) return StreamFailure::none;
    file_.reset();
    return StreamFailure::broken;
}

StreamFailure StreamSink::open(LogBase& log) {
    const std::lock_guard lock(mutex_);
    // A sink that is already closed counts as done here, whereas write() answers `ended`.
    return closed_ ? StreamFailure::none : openFile(log);
}

StreamFailure StreamSink::write(ByteView bytes, LogBase& log) {
    std::unique_lock lock(mutex_);
    if (const StreamFailure failure = openFile(log); failure != StreamFailure::none) return failure;
    if (file_) return file_->writeBytes(bytes, log) ? StreamFailure::none : brokenOrAborted(log);
    // Waiting for a buffer can take five seconds and a slow reader can hold the writer back; with
    // the lock held, close() would be stuck for as long.
    lock.unlock();
    return writeToBuffer(bytes, log);
}

StreamFailure StreamSink::writeToBuffer(ByteView bytes, LogBase& log) {
    const auto target = buffer.awaitStreamBuf(kSinkWaitMs, log);
    if (!target) {
        log.LogError("No stream sink.");
        return StreamFailure::broken;
    }
    return target->appendBytes(bytes, log) ? StreamFailure::none : StreamFailure::aborted;
}

StreamFailure StreamSink::close(LogBase& log) {
    const std::lock_guard lock(mutex_);
    // Set before the buffer is looked up. A reader that makes the buffer just afterwards then sees
    // the sink closed and marks the end itself.
    closed_ = true;
    if (const auto target = buffer.getStreamBuf()) target->markEndOfData();
    const bool written = !file_ || file_->closeOutputFile(log);
    file_.reset();
    return written ? StreamFailure::none : StreamFailure::broken;
}

void StreamSink::releaseFile() {
    const std::lock_guard lock(mutex_);
    file_.reset();
}

bool StreamSource::openFile(LogBase& log) {
    if (file_) return true;
    if (!file_.emplace().openDataSourceFile(path(), log)) {
        file_.reset();
        return false;
    }
    const uint64_t size = file_->size().value_or(0);
    const auto sizeOfPart = static_cast<uint64_t>(partSize);
    // Parts count from 0. In a file of 250 bytes with parts of 100, part 2 starts at 200 and has
    // 50 bytes; part 3 is cut to offset 250 and has none.
    const uint64_t offset = std::min(static_cast<uint64_t>(part) * sizeOfPart, size);
    remaining_ = sizeOfPart > 0 ? std::min(sizeOfPart, size - offset) : size;
    if (offset == 0 || file_->seekAbsolute(offset, log)) return true;
    file_.reset();
    return log.fail("Failed to skip forward to source file part.");
}

void StreamSource::advance(uint64_t asked, uint64_t delivered) {
    // Less than asked means that the file ended early: 60 of 100 sets the rest to 0 and so reaches
    // the end.
    remaining_ = delivered < asked ? 0 : remaining_ - delivered;
    endReached_ = remaining_ == 0;
}

StreamFailure StreamSource::read(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log) {
    if (endReached_) return StreamFailure::ended;
    std::unique_lock lock(mutex_);
    if (file_ || hasFile()) return readFile(out, maxBytes, log);
    lock.unlock();
    return readBuffer(out, maxBytes, timeoutMs, log);
}

StreamFailure StreamSource::readFile(DataBuffer& out, size_t maxBytes, LogBase& log) {
    if (!openFile(log)) return StreamFailure::broken;
    const size_t asked = std::min<uint64_t>(remaining_, maxBytes);
    const uint64_t start = file_->position();
    const bool succeeded = file_->readFully(out.extend(asked), log).has_value();
    // Bytes that arrived before a failure or an abort are delivered too: the file has moved past them.
    const size_t delivered = file_->position() - start;
    out.shorten(asked - delivered);
    // After a failure `delivered` stands for both numbers, so only the bytes that came are
    // deducted and the rest is not written off.
    advance(succeeded ? asked : delivered, delivered);
    if (!succeeded) return brokenOrAborted(log);
    return delivered > 0 ? StreamFailure::none : StreamFailure::ended;
}

StreamFailure StreamSource::readBuffer(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log) {
    // Even with a timeout of 0 another thread gets 250 ms to provide the buffer. The wait for
    // bytes then goes by timeoutMs alone.
    const auto origin = buffer.awaitStreamBuf(std::max(timeoutMs, kLeastSourceWaitMs), log);
    if (!origin && log.abortRequested()) return StreamFailure::aborted;
    if (!origin) {
        log.LogError("No stream source.");
        return StreamFailure::noSource;
    }
    const StreamFailure failure = origin->readWithWait(maxBytes, timeoutMs, out, log);
    // Asked after the read, so that taking the last bytes shows the end at once.
    endReached_ = origin->isEndOfData();
    return failure;
}

std::optional<uint64_t> StreamSource::copyToFile(StreamSink& sink, uint64_t maxBytes, LogBase& log) {
    // Takes both locks together, which cannot deadlock whatever order other threads use.
    const std::scoped_lock lock(mutex_, sink.mutex_);
    if (!file_ || !sink.file_) return std::nullopt;
    const uint64_t asked = std::min(remaining_, maxBytes);
    const std::optional<uint64_t> copied = sink.file_->copyFrom(*file_, asked, log);
    if (copied) advance(asked, *copied);
    return copied;
}

std::optional<uint64_t> StreamSource::remainingInFile() {
    const std::lock_guard lock(mutex_);
    // A length query stays silent when the file cannot be opened; a later read tries again and
    // logs it.
    LogNull quiet;
    return hasFile() && openFile(quiet) ? std::optional(remaining_) : std::nullopt;
}

void StreamSource::releaseFile() {
    const std::lock_guard lock(mutex_);
    file_.reset();
}

}  // namespace vantrel
