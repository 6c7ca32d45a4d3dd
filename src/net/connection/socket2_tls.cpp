// The TLS layer of a Socket2.
#include "core/log_base.h"
#include "net/connection/socket2.h"

namespace vantrel {

bool Socket2::convertToTls(std::string_view, _clsTcp&, uint32_t, SocketParams& params, LogBase& log) {
    const std::scoped_lock lock(sendMutex_, receiveMutex_);
    params.initFlags();
    if (readAhead_.getViewSize() > 0) {
        // They would later be served as if TLS had protected them.
        log.LogError("Cannot start TLS: bytes that arrived in the clear have not been read.");
        return params.failConnect(connect_fail::kInternalError);
    }
    log.LogError("This build has no TLS layer.");
    return params.failConnect(connect_fail::kInternalError);
}

}  // namespace vantrel
