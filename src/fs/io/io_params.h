#pragma once

#include "core/progress_monitor.h"

namespace vantrel {

/// What one receive or send needs besides its bytes, and how it ended. Made on the stack for a call; connections
/// derive from it to add outcomes of their own.
struct _vnIoParams {
    explicit _vnIoParams(ProgressMonitor& monitor) : progress(monitor) {}
    virtual ~_vnIoParams() = default;

    virtual bool hasAnyError() const { return timedOut || aborted || connectionClosed; }

    /// Records an abort request, if there is one.
    bool checkAbort(LogBase& log) { return aborted = aborted || progress.isAborted(log); }

    ProgressMonitor& progress;
    bool timedOut = false;
    bool aborted = false;
    bool connectionClosed = false;
    bool sshChannelEof = false;
};

}  // namespace vantrel
