// The byte sink that decoders, downloads and extractors write to.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;

/// By itself a sink that counts bytes and drops them.
class _vnOutput {
public:
    _vnOutput() = default;
    _vnOutput(const _vnOutput&) = delete;
    virtual ~_vnOutput() = default;

    /// False, with the reason logged, when the write fails or the call was asked to abort.
    [[nodiscard]] bool writeBytes(ByteView bytes, LogBase& log);

    uint64_t totalWritten() const { return totalWritten_; }
    bool failed() const { return failed_; }
    /// Reports what is written from now on as consumed progress; null stops that.
    void countProgress(ProgressMonitor* progress) { progress_ = progress; }

    // Sinks that cannot go back refuse these.
    [[nodiscard]] virtual bool seekAbsolute(uint64_t /*position*/, LogBase&) { return false; }
    [[nodiscard]] virtual bool seekToEnd(LogBase&) { return true; }
    /// Discards all that was written.
    [[nodiscard]] virtual bool resetOutput(LogBase&) { return totalWritten_ == 0; }
    virtual uint64_t position() const { return totalWritten_; }

    /// Writable memory right behind what was written, at least `count` bytes, for a producer that would otherwise
    /// stage its output elsewhere. Nothing in it counts as written until `commitLent`; empty where the sink has no
    /// memory of its own. Any other call on the sink may take the room back.
    [[nodiscard]] virtual MutableByteView lendRoom(size_t /*count*/) { return {}; }
    /// Counts the first `count` bytes of the lent room as written, as `writeBytes` would.
    [[nodiscard]] bool commitLent(size_t count, LogBase& log);

protected:
    virtual bool _writeBytes(ByteView /*bytes*/, LogBase&) { return true; }
    virtual void _commitLent(size_t /*count*/) {}

private:
    [[nodiscard]] bool countWritten(size_t count, LogBase& log);

    ProgressMonitor* progress_ = nullptr;
    uint64_t totalWritten_ = 0;
    bool failed_ = false;
};

/// Appends to a buffer. Positions count from the buffer's size at construction.
class OutputDataBuffer final : public _vnOutput {
public:
    explicit OutputDataBuffer(DataBuffer& target) : target_(target), start_(target.size()) {}

    bool seekAbsolute(uint64_t position, LogBase& log) override;
    bool seekToEnd(LogBase& log) override;
    bool resetOutput(LogBase& log) override;
    uint64_t position() const override { return target_.size() - start_ - distanceFromEnd_; }
    /// Only at the end of the buffer.
    MutableByteView lendRoom(size_t count) override;

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;
    void _commitLent(size_t count) override { target_.extend(count); }

    DataBuffer& target_;
    size_t start_;
    size_t distanceFromEnd_ = 0;
};

}  // namespace vantrel
