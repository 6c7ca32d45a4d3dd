// Waiting on any number of sockets at once.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "net/socket/vantrel_socket.h"

namespace vantrel {

class VantrelFdSet {
public:
    enum class Interest { reading, writing };

    /// False when there is no socket to wait on.
    bool addSocket(const VantrelSocket& socket, int id);
    bool empty() const { return entries_.empty(); }

    /// The ids of the sockets that are ready, in the order they were added: none after the time limit (0 only looks)
    /// or an abort. A socket that was closed or has failed counts as ready.
    std::optional<std::vector<int>> fdSetSelect(Interest interest, uint32_t limitMs, ProgressMonitor& progress,
                                                LogBase& log) const;

private:
    struct Entry {
        std::shared_ptr<SocketHandle> handle;
        int id;
    };

    std::vector<Entry> entries_;
};

}  // namespace vantrel
