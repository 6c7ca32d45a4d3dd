#include "core/sleep.h"

#include <algorithm>

#include "core/progress_monitor.h"
#include "platform/clock.h"

namespace vantrel {

bool sleepWithAbortCheck(int64_t milliseconds, ProgressMonitor& progress, LogBase& log) {
    constexpr int64_t kSliceMs = 50;
    for (int64_t left = milliseconds; left > 0; left -= kSliceMs) {
        sleepMs(std::min(left, kSliceMs));
        if (progress.abortCheck(log)) return true;
    }
    return false;
}

}  // namespace vantrel
