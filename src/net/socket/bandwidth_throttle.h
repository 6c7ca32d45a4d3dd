// Holds one direction of a transfer to a number of bytes per second, by sleeping before each piece.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vantrel {

class LogBase;
class ProgressMonitor;

/// Remembers the last five seconds, so a burst is paid back within that time. Any thread may set the limit.
class BandwidthThrottle {
public:
    /// 0 or less means no limit.
    void setLimit(int bytesPerSecond) { limit_ = bytesPerSecond > 0 ? static_cast<size_t>(bytesPerSecond) : 0; }
    size_t limit() const { return limit_; }

    /// Books the bytes that are about to move and waits until they are due. True when an abort ended the wait.
    [[nodiscard]] bool throttle(size_t byteCount, ProgressMonitor& progress, LogBase& log);
    /// Corrects the last booking by what really moved.
    void adjust(int64_t difference);

private:
    struct BandwidthBucket {
        uint64_t startTick = 0;  ///< 0 for a free bucket
        uint64_t bytes = 0;
    };
    struct Window {
        uint64_t bytes = 0;
        uint64_t ageMs = 0;
    };

    Window currentWindow(uint64_t now);
    void book(size_t byteCount, uint64_t now);

    std::array<BandwidthBucket, 5> buckets_;
    size_t current_ = 0;
    std::atomic<size_t> limit_ = 0;
};

}  // namespace vantrel
