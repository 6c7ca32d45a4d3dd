// Measures the rate of one direction of a transfer and reports it as progress events.
#pragma once

#include <atomic>
#include <cstdint>

#include "fs/io/metered_output.h"

namespace vantrel {

/// Time counts only within chunks, so that the pauses between the parts of a transfer do not lower the rate.
class PerformanceMon final : public RateMeter {
public:
    enum class Direction { send, receive };

    explicit PerformanceMon(Direction direction);

    void resetPerformanceMon(LogBase& log);
    void beginPerformanceChunk(LogBase& log) override;
    void updatePerformance(size_t byteCount, ProgressMonitor& progress, LogBase& log) override;
    void endPerformanceChunk(ProgressMonitor& progress, LogBase& log) override;

    /// As last evaluated.
    uint64_t bytesPerSecond() const { return lastRate_; }

private:
    void evaluate(uint64_t now, ProgressMonitor& progress, LogBase& log);
    void report(uint64_t total, uint32_t rate, ProgressMonitor& progress, LogBase& log) const;
    void startChunk();
    bool isSending() const { return direction_ == Direction::send; }

    Direction direction_;
    // Atomic because the holder of a shared connection may reset or read these while another thread transfers.
    std::atomic<uint64_t> accumulatedMs_ = 0;
    std::atomic<uint64_t> accumulatedBytes_ = 0;
    std::atomic<uint64_t> chunkStartTick_ = 0;
    std::atomic<uint64_t> chunkBytes_ = 0;
    std::atomic<uint64_t> lastEventTick_ = 0;
    std::atomic<uint64_t> lastReportedBytes_ = 0;
    std::atomic<uint64_t> lastRate_ = 0;
};

}  // namespace vantrel
