// The event sink of a method that runs as a task.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/progress_event.h"

namespace vantrel {

/// Carries a Cancel to the running method, and its progress back to the threads that watch the task.
class AsyncProgressEvent final : public ProgressEvent {
public:
    struct Info {
        std::string name, value;
    };

    bool isAsync() const override { return true; }
    bool PercentDone(uint32_t percent) override;
    bool AbortCheck() override { return abortRequested; }
    void ProgressInfo(Text name, Text value) override;

    int lastPercent() const { return lastPercent_; }
    int getNumProgressInfo() const;
    std::optional<Info> getProgressInfo(int index) const;
    void removeProgressInfo(int index);
    void clearProgressInfo();

    /// Whether ProgressInfo events are kept.
    std::atomic<bool> keepProgressLog = false;

private:
    std::atomic<int> lastPercent_ = 0;
    mutable std::mutex mutex_;
    std::vector<Info> infos_;
};

}  // namespace vantrel
