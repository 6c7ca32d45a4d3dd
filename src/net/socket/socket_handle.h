// The system's side of a socket: its descriptor, and waiting on descriptors.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

namespace vantrel {

class LogBase;
class ProgressMonitor;

/// No wait goes longer than this without looking for an abort request.
inline constexpr uint32_t kWaitSliceMs = 50;

/// Owns a descriptor.
class SocketHandle {
public:
    explicit SocketHandle(int descriptor) : descriptor_(descriptor) {}
    SocketHandle(const SocketHandle&) = delete;
    ~SocketHandle();

    /// Negative when the call that should have made it failed.
    int descriptor() const { return descriptor_; }
    bool setOption(int level, int name, int value) const;
    bool getOption(int level, int name, int& value) const;
    /// Lets a receive or send without MSG_DONTWAIT wait for one slice, which spares a prompt peer the calls to poll.
    void allowShortWaits() const;

private:
    int descriptor_;
};

enum class WaitResult { ready, timedOut, aborted, failed };

/// Waits until one of the descriptors is ready, through signals and with an eye on abort requests. A limit of 0 only
/// looks. After `failed`, errno tells why.
WaitResult waitForDescriptors(std::span<pollfd> descriptors, uint64_t limitMs, ProgressMonitor& progress, LogBase& log);
WaitResult waitForSocket(const SocketHandle& handle, short events, uint64_t limitMs, ProgressMonitor& progress,
                         LogBase& log);

}  // namespace vantrel
