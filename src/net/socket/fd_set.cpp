/*
 * Collects sockets with caller-chosen ids, then waits for them together and returns the ids of the
 * ready ones.
 */
#include "net/socket/fd_set.h"

#include "core/log_base.h"
#include "net/socket/socket_handle.h"

namespace vantrel {

bool VantrelFdSet::addSocket(const VantrelSocket& socket, int id) {
    std::shared_ptr<SocketHandle> handle = socket.handle();
    if (!handle) return false;
    // Sharing the handle keeps the handle object alive for as long as the set exists.
    entries_.push_back({std::move(handle), id});
    return true;
}

std::optional<std::vector<int>> VantrelFdSet::fdSetSelect(Interest interest, uint32_t limitMs,
                                                          ProgressMonitor& progress, LogBase& log) const {
    if (empty()) return log.fail("No sockets exists for fdSetSelect.");
    const short events = interest == Interest::reading ? POLLIN : POLLOUT;
    std::vector<pollfd> descriptors;
    for (const Entry& entry : entries_) descriptors.push_back({entry.handle->descriptor(), events, 0});

    const WaitResult result = waitForDescriptors(descriptors, limitMs, progress, log);
    if (result == WaitResult::failed) return log.fail("select system call failed.");
    // An abort is logged but is no failure: the call still returns a list.
    if (result == WaitResult::aborted) log.LogError("socket set select aborted by application callback");
    std::vector<int> ready;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Descriptors and entries share their indexes. Errors and hang-ups set revents even though
        // they were not asked for.
        if (descriptors[i].revents != 0) ready.push_back(entries_[i].id);
    }
    return ready;
}

}  // namespace vantrel
