// The progress and abort channel of one long operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/progress_event.h"

namespace vantrel {

class LogBase;

/// Turns amounts of work into percentages and heartbeats for a sink, and gathers abort requests from the sink and
/// from the log. Without a sink it only watches the log. A bool result means "stop now".
class ProgressMonitor {
public:
    explicit ProgressMonitor(ProgressEvent* sink = nullptr, int heartbeatMs = 0, int percentDoneScale = 100,
                             int64_t total = 0);

    /// A scale below 10 means 100, and 100000 is the largest.
    static int clampScale(int percentDoneScale);

    /// Where to fire events. Never null: without a sink they are dropped.
    ProgressEvent& events();
    bool hasSink() const { return sink_ != nullptr; }
    bool isAsync() const { return sink_ && sink_->isAsync(); }

    int64_t getAmountConsumed() const { return consumed_; }
    int64_t getAmountRemaining() const { return total_ - consumed_; }
    void addToTotal(int64_t amount) { total_ += amount; }
    /// Starts again from nothing, with `total` standing for completion.
    void progressReset(int64_t total, LogBase& log);

    bool consumeProgress(int64_t amount, LogBase& log);
    /// Counts without a heartbeat.
    void consumeProgressNoAbort(int64_t amount, LogBase& log);
    /// Counts even while percentages are suspended.
    bool consumeProgressAlways(int64_t amount, LogBase& log);
    bool setAmountConsumed(int64_t amount, LogBase& log);
    void consumeRemaining(LogBase& log);

    /// Looks for an abort request everywhere, asking the sink if a heartbeat is due.
    bool abortCheck(LogBase& log);
    /// Like abortCheck, without ever calling the sink.
    bool isAborted(LogBase& log);
    void clearAbort() { aborted_ = false; }

    void progressInfo(std::string_view name, std::string_view value);
    void progressInfoInt(std::string_view name, int64_t value);

    /// Set around phases that must not count, such as reading a protocol reply.
    bool percentSuspended = false;
    /// Leaves the report of completion to consumeRemaining.
    bool holdFinalPercent = false;

private:
    uint32_t percent() const;
    bool count(int64_t amount, LogBase& log);
    bool reportGrowth(uint32_t before, std::string_view logTag, LogBase& log);
    void beatIfDue();

    ProgressEvent* sink_;
    uint64_t heartbeatMs_;
    uint32_t scale_;
    int64_t total_;
    int64_t consumed_ = 0;
    uint32_t lastPercent_ = 0;
    uint64_t lastEventTick_ = 0;
    bool aborted_ = false;
};

}  // namespace vantrel
