#include "fs/io/metered_output.h"

#include <algorithm>

#include "platform/clock.h"

namespace vantrel {

MeteredOutput::MeteredOutput(_vnOutput& target, TransferCounters& counters, uint64_t expectedTotal, RateMeter* meter,
                             ProgressMonitor& progress, LogBase& log)
    : OutputFilter(target),
      counters_(counters),
      expectedTotal_(expectedTotal),
      meter_(meter),
      monitor_(progress),
      log_(log),
      startTick_(tickCountMs()) {
    counters_.byteCount = 0;
    counters_.bytesPerSecond = 0;
    counters_.percentDone = 0;
    if (meter_) meter_->beginPerformanceChunk(log_);
}

MeteredOutput::~MeteredOutput() {
    if (meter_) meter_->endPerformanceChunk(monitor_, log_);
}

bool MeteredOutput::_writeBytes(ByteView bytes, LogBase& log) {
    constexpr uint64_t kMsPerSecond = 1000;
    constexpr uint64_t kPercent = 100;

    const uint64_t count = counters_.byteCount += bytes.size();
    if (meter_) meter_->updatePerformance(bytes.size(), monitor_, log);
    if (const uint64_t elapsedMs = tickCountMs() - startTick_) {
        counters_.bytesPerSecond = count * kMsPerSecond / elapsedMs;
    }
    if (expectedTotal_ != 0) {
        counters_.percentDone = static_cast<uint32_t>(std::min(count * kPercent / expectedTotal_, kPercent));
    }
    return target_.writeBytes(bytes, log);
}

}  // namespace vantrel
