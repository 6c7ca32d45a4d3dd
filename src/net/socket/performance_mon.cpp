/*
 * Counts transferred bytes and elapsed time, and turns them into a rate that it stores and, when
 * there is a sink, reports as events. Callers begin a chunk, update it with each piece moved and
 * end it. A finished chunk is added to the accumulated totals, so the rate covers the earlier
 * chunks and the running one, but not the pauses in between.
 */
#include "net/socket/performance_mon.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/process_settings.h"
#include "core/progress_monitor.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint64_t kEventIntervalMs = 400;

void trace(std::string_view line, LogBase& log) {
    if (processSettings.verboseProgress) log.LogInfo(line);
}

}  // namespace

PerformanceMon::PerformanceMon(Direction direction) : direction_(direction) {
    startChunk();
}

void PerformanceMon::startChunk() {
    // Clearing lastEventTick_ lets the first update of a chunk report without waiting out the
    // interval since the previous event.
    chunkBytes_ = lastEventTick_ = 0;
    chunkStartTick_ = tickCountMs();
}

void PerformanceMon::resetPerformanceMon(LogBase& log) {
    trace(isSending() ? "resetSendPerfMon" : "resetReceivePerfMon", log);
    accumulatedMs_ = accumulatedBytes_ = lastReportedBytes_ = lastRate_ = 0;
    startChunk();
}

void PerformanceMon::beginPerformanceChunk(LogBase& log) {
    trace("beginPerformanceChunk", log);
    startChunk();
}

void PerformanceMon::updatePerformance(size_t byteCount, ProgressMonitor& progress, LogBase& log) {
    if (byteCount == 0) return;
    if (processSettings.verboseProgress) {
        log.LogDataLong(isSending() ? "updateSendPerf" : "updateReceivePerf", byteCount);
    }
    chunkBytes_ += byteCount;
    const uint64_t now = tickCountMs();
    if (progress.hasSink()) {
        trace("checkFireEvent...", log);
        // The bytes are already counted, so an update that ends here shows up in the next
        // evaluation.
        if (now - lastEventTick_ < kEventIntervalMs) return;
        lastEventTick_ = now;
    }
    // Skipped while no measurable time has passed in this chunk, as the rate would be meaningless.
    if (now > chunkStartTick_) evaluate(now, progress, log);
}

void PerformanceMon::endPerformanceChunk(ProgressMonitor& progress, LogBase& log) {
    trace("endPerformanceChunk", log);
    if (!progress.hasSink()) return;
    trace("checkFireEvent...", log);
    const uint64_t now = tickCountMs();
    evaluate(now, progress, log);
    // Added only after evaluate(), which sums the totals and the running chunk and would otherwise
    // count this chunk twice.
    accumulatedMs_ += now - chunkStartTick_;
    accumulatedBytes_ += chunkBytes_;
    startChunk();
}

void PerformanceMon::evaluate(uint64_t now, ProgressMonitor& progress, LogBase& log) {
    const uint64_t total = accumulatedBytes_ + chunkBytes_;
    // With 3000 bytes in 1000 ms accumulated and 1000 bytes in 1000 ms running, this is 4000 *
    // 1000 / 2000 = 2000 bytes per second. The minimum of 1 ms prevents a division by zero.
    const uint64_t rate = total * 1000 / std::max<uint64_t>(accumulatedMs_ + now - chunkStartTick_, 1);
    // A rate beyond 32 bits is dropped, and the last figures stay in place.
    if (rate > UINT32_MAX) return;
    // Must come before the stores, because report() compares the new figures with the last ones.
    if (progress.hasSink()) report(total, static_cast<uint32_t>(rate), progress, log);
    lastReportedBytes_.store(total, std::memory_order_relaxed);
    lastRate_.store(rate, std::memory_order_relaxed);
}

void PerformanceMon::report(uint64_t total, uint32_t rate, ProgressMonitor& progress, LogBase& log) const {
    if (processSettings.verboseProgress) log.LogDataLong("bytesPerSec", rate);
    // Unchanged figures fire no event.
    if (total == lastReportedBytes_ && rate == lastRate_) return;
    trace(isSending() ? "firing peSendRate" : "firing peReceiveRate", log);
    if (isSending()) {
        progress.events().SendRate(total, rate);
    } else {
        progress.events().ReceiveRate(total, rate);
    }
    progress.progressInfoInt(isSending() ? "SendByteCount" : "RcvByteCount", static_cast<int64_t>(total));
    progress.progressInfoInt(isSending() ? "SendBytesPerSec" : "RcvBytesPerSec", rate);
}

}  // namespace vantrel
