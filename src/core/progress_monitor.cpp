#include "core/progress_monitor.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/process_settings.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

void trace(LogBase& log, std::string_view tag, int64_t value) {
    if (processSettings.verboseProgress) log.LogDataLong(tag, value);
}

}  // namespace

ProgressMonitor::ProgressMonitor(ProgressEvent* sink, int heartbeatMs, int percentDoneScale, int64_t total)
    : sink_(sink),
      heartbeatMs_(static_cast<uint32_t>(heartbeatMs)),
      scale_(static_cast<uint32_t>(clampScale(percentDoneScale))),
      total_(std::max<int64_t>(total, 0)) {}

int ProgressMonitor::clampScale(int percentDoneScale) {
    return percentDoneScale < 10 ? 100 : std::min(percentDoneScale, 100'000);
}

ProgressEvent& ProgressMonitor::events() {
    static ProgressEvent nobody;
    return sink_ ? *sink_ : nobody;
}

void ProgressMonitor::progressReset(int64_t total, LogBase& log) {
    if (sink_) trace(log, "progressReset", total);
    total_ = std::max<int64_t>(total, 0);
    consumed_ = 0;
    lastPercent_ = 0;
    aborted_ = false;
}

bool ProgressMonitor::consumeProgress(int64_t amount, LogBase& log) {
    if (percentSuspended || !count(amount, log)) beatIfDue();
    return isAborted(log);
}

void ProgressMonitor::consumeProgressNoAbort(int64_t amount, LogBase& log) {
    if (!percentSuspended) count(amount, log);
}

bool ProgressMonitor::consumeProgressAlways(int64_t amount, LogBase& log) {
    if (!count(amount, log)) beatIfDue();
    return isAborted(log);
}

bool ProgressMonitor::setAmountConsumed(int64_t amount, LogBase& log) {
    amount = std::max<int64_t>(amount, 0);
    if (sink_) trace(log, "setAmountConsumed", amount);
    const uint32_t before = percent();
    consumed_ = std::min(amount, total_);
    reportGrowth(before, "setPercentDoneCB", log);
    return isAborted(log);
}

void ProgressMonitor::consumeRemaining(LogBase& log) {
    if (getAmountRemaining() > 0) consumeProgressNoAbort(getAmountRemaining(), log);
    if (holdFinalPercent && sink_) {
        trace(log, "consumeRemainingCB", scale_);
        sink_->PercentDone(scale_);
    }
}

bool ProgressMonitor::abortCheck(LogBase& log) {
    if (isAsync() && processSettings.threadPoolFinalizing) {
        log.LogInfo("Aborting async method call because the thread pool is being finalized.");
        return true;
    }
    if (isAborted(log) || (sink_ && sink_->abortRequested)) return true;
    beatIfDue();
    return aborted_;
}

bool ProgressMonitor::isAborted(LogBase& log) {
    aborted_ |= log.abortRequested();
    return aborted_;
}

void ProgressMonitor::progressInfo(std::string_view name, std::string_view value) {
    if (sink_) sink_->ProgressInfo(name, value);
}

void ProgressMonitor::progressInfoInt(std::string_view name, int64_t value) {
    if (sink_) sink_->ProgressInfo(name, std::to_string(value));
}

uint32_t ProgressMonitor::percent() const {
    if (total_ <= 0) return scale_;
    int64_t total = total_, consumed = consumed_;
    for (; total > 1'000'000; total /= 10) consumed /= 10;  // so that the product cannot overflow
    return static_cast<uint32_t>(scale_ * consumed / total);
}

/// True when the percentage grew.
bool ProgressMonitor::count(int64_t amount, LogBase& log) {
    if (total_ <= 0) return false;
    amount = std::max<int64_t>(amount, 0);
    const uint32_t before = percent();
    if (sink_ && processSettings.verboseProgress) {
        log.LogDataLong("consumeProgress", amount);
        if (amount > getAmountRemaining()) {
            log.LogError("Amount consumed is greater than the total.");
            log.LogDataLong("m_consumed64", consumed_ + amount);
            log.LogDataLong("m_totalAmount64", total_);
        }
    }
    consumed_ += std::min(amount, getAmountRemaining());
    return reportGrowth(before, "percentDoneCB", log);
}

bool ProgressMonitor::reportGrowth(uint32_t before, std::string_view logTag, LogBase& log) {
    const uint32_t now = percent();
    if (!sink_ || now <= before || now <= lastPercent_) return false;
    lastEventTick_ = tickCountMs();
    if (holdFinalPercent && now == scale_) return true;
    lastPercent_ = now;
    trace(log, logTag, now);
    aborted_ |= sink_->PercentDone(now);
    return true;
}

void ProgressMonitor::beatIfDue() {
    if (!sink_ || heartbeatMs_ == 0) return;
    const uint64_t now = tickCountMs();
    if (now - lastEventTick_ < heartbeatMs_) return;
    lastEventTick_ = now;
    aborted_ |= sink_->AbortCheck();
}

}  // namespace vantrel
