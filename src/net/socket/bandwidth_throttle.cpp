/*
 * Holds transfers to a byte rate by sleeping. Each call of throttle() sums the recent buckets,
 * books its own bytes into the current one, and waits if the total came faster than the limit
 * allows.
 */
#include "net/socket/bandwidth_throttle.h"

#include <algorithm>

#include "core/sleep.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint64_t kBucketMs = 1000;
constexpr uint64_t kWindowMs = 5000;
constexpr uint64_t kLongestSleepMs = 10000;

}  // namespace

BandwidthThrottle::Window BandwidthThrottle::currentWindow(uint64_t now) {
    Window window;
    for (BandwidthBucket& bucket : buckets_) {
        // A reset bucket has start tick 0, which book() takes as unused.
        if (now - bucket.startTick > kWindowMs) bucket = {};
        if (bucket.bytes == 0) continue;
        window.bytes += bucket.bytes;
        window.ageMs = std::max(window.ageMs, now - bucket.startTick);
    }
    return window;
}

void BandwidthThrottle::book(size_t byteCount, uint64_t now) {
    // A bucket lasts over a second, so the next one has left the window by the time its turn comes.
    if (buckets_[current_].startTick == 0 || now - buckets_[current_].startTick > kBucketMs) {
        current_ = (current_ + 1) % buckets_.size();
        buckets_[current_] = {.startTick = now};
    }
    buckets_[current_].bytes += byteCount;
}

bool BandwidthThrottle::throttle(size_t byteCount, ProgressMonitor& progress, LogBase& log) {
    // Read once, so the zero check and the division use the same value.
    const size_t limit = limit_;
    if (limit == 0 || byteCount == 0) return false;
    const uint64_t now = tickCountMs();
    const Window window = currentWindow(now);
    book(byteCount, now);
    // At 10000 bytes a second, 20000 in the window plus 5000 new need 2500 ms; a window aged 1500
    // ms leaves a sleep of 1000.
    const uint64_t neededMs = (window.bytes + byteCount) * 1000 / limit;
    if (window.bytes == 0 || neededMs <= window.ageMs) return false;
    return sleepWithAbortCheck(static_cast<int64_t>(std::min(neededMs - window.ageMs, kLongestSleepMs)), progress, log);
}

// Corrects the booked count, stopping at zero because the field is unsigned.
void BandwidthThrottle::adjust(int64_t difference) {
    uint64_t& bytes = buckets_[current_].bytes;
    bytes = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(bytes) + difference, 0));
}

}  // namespace vantrel
