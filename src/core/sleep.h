// Waiting that an abort request cuts short.
#pragma once

#include <cstdint>

namespace vantrel {

class LogBase;
class ProgressMonitor;

/// Looks for an abort request every 50 ms, and returns true when one ended the sleep.
bool sleepWithAbortCheck(int64_t milliseconds, ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
