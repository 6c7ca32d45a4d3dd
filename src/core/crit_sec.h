// The recursive lock of public objects and shared documents.
#pragma once

#include <atomic>
#include <mutex>

namespace vantrel {

/// A lock made while the process is marked single-threaded stays inert for its whole life. State that the library's
/// own threads share therefore uses std::mutex instead.
class VantrelCritSec {
public:
    static void setSingleThreaded(bool on) { singleThreaded_ = on; }

    void lock() {
        if (real_) mutex_.lock();
    }
    [[nodiscard]] bool try_lock() { return !real_ || mutex_.try_lock(); }
    void unlock() {
        if (real_) mutex_.unlock();
    }

private:
    static inline std::atomic<bool> singleThreaded_ = false;

    std::recursive_mutex mutex_;
    const bool real_ = !singleThreaded_;
};

using CritSecExitor = std::lock_guard<VantrelCritSec>;

}  // namespace vantrel
