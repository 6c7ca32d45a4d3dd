#include "net/socket/socket_handle.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/progress_monitor.h"
#include "platform/clock.h"

namespace vantrel {

SocketHandle::~SocketHandle() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool SocketHandle::setOption(int level, int name, int value) const {
    return setsockopt(descriptor_, level, name, &value, sizeof value) == 0;
}

bool SocketHandle::getOption(int level, int name, int& value) const {
    socklen_t size = sizeof value;
    return getsockopt(descriptor_, level, name, &value, &size) == 0;
}

void SocketHandle::allowShortWaits() const {
    const timeval slice = {.tv_sec = 0, .tv_usec = kWaitSliceMs * 1000};
    if (setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0) return;
    if (setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) != 0) return;
    fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
}

WaitResult waitForDescriptors(std::span<pollfd> descriptors, uint64_t limitMs, ProgressMonitor& progress,
                              LogBase& log) {
    const uint64_t start = tickCountMs();
    for (uint64_t waited = 0;;) {
        const int sliceMs = static_cast<int>(std::min<uint64_t>(limitMs - waited, kWaitSliceMs));
        const int readyCount = poll(descriptors.data(), descriptors.size(), sliceMs);
        if (readyCount > 0) return WaitResult::ready;
        if (readyCount < 0 && errno != EINTR) return WaitResult::failed;
        waited = tickCountMs() - start;
        if (waited >= limitMs) return WaitResult::timedOut;
        if (progress.abortCheck(log)) return WaitResult::aborted;
    }
}

WaitResult waitForSocket(const SocketHandle& handle, short events, uint64_t limitMs, ProgressMonitor& progress,
                         LogBase& log) {
    pollfd descriptor = {handle.descriptor(), events, 0};
    return waitForDescriptors({&descriptor, 1}, limitMs, progress, log);
}

}  // namespace vantrel
