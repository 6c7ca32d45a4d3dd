#pragma once

// Measuring a transfer while it is written.

#include <atomic>

#include "fs/io/output_filters.h"

namespace vantrel {

/// Measures the rate of a connection and reports it as progress events.
class RateMeter {
public:
    virtual ~RateMeter() = default;

    virtual void beginPerformanceChunk(LogBase& log) = 0;
    virtual void updatePerformance(size_t byteCount, ProgressMonitor& progress, LogBase& log) = 0;
    virtual void endPerformanceChunk(ProgressMonitor& progress, LogBase& log) = 0;
};

/// The figures of a running transfer, which another thread may read.
struct TransferCounters {
    std::atomic<uint64_t> byteCount = 0;
    std::atomic<uint64_t> bytesPerSecond = 0;
    std::atomic<uint32_t> percentDone = 0;
};

/// Keeps the counters and the meter, if there is one, up to date for as long as it lives.
class MeteredOutput final : public OutputFilter {
public:
    /// With an `expectedTotal` of 0 the percentage stays 0.
    MeteredOutput(_vnOutput& target, TransferCounters& counters, uint64_t expectedTotal, RateMeter* meter,
                  ProgressMonitor& progress, LogBase& log);
    ~MeteredOutput() override;

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    TransferCounters& counters_;
    uint64_t expectedTotal_;
    RateMeter* meter_;
    ProgressMonitor& monitor_;
    LogBase& log_;
    uint64_t startTick_;
};

}  // namespace vantrel
