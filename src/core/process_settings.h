// The process-wide settings that engines consult. Most are set through the Global type.
#pragma once

#include <atomic>

namespace vantrel {

struct ProcessSettings {
    std::atomic<bool> verboseTls = false;
    /// Progress monitors log their bookkeeping.
    std::atomic<bool> verboseProgress = false;
    /// The thread pool is shutting down, so running tasks must stop.
    std::atomic<bool> threadPoolFinalizing = false;
};

inline constinit ProcessSettings processSettings;

}  // namespace vantrel
