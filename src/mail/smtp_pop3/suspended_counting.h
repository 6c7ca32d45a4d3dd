// Protocol round trips do not move the percentage: only message bytes do.
#pragma once

#include "core/progress_monitor.h"

namespace vantrel {

class SuspendedCounting {
public:
    explicit SuspendedCounting(ProgressMonitor& progress) : progress_(progress), previous_(progress.percentSuspended) {
        progress.percentSuspended = true;
    }
    SuspendedCounting(const SuspendedCounting&) = delete;
    ~SuspendedCounting() { progress_.percentSuspended = previous_; }

private:
    ProgressMonitor& progress_;
    bool previous_;
};

}  // namespace vantrel
