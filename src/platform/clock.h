// The monotonic clock and the wall clock.
#pragma once

#include <cstdint>

namespace vantrel {

/// Milliseconds since an arbitrary moment. Never goes back and never wraps.
uint64_t tickCountMs();

/// Milliseconds since 1970-01-01 00:00 UTC.
int64_t unixTimeMs();

/// Sleeps for the whole time, whatever signals arrive. Returns at once for zero or less.
void sleepMs(int64_t milliseconds);

}  // namespace vantrel
