#include "net/socket/socket_params.h"

#include "core/log_base.h"

namespace vantrel {

void SocketParams::initFlags() {
    timedOut = aborted = fatalError = connectionClosed = sendWouldBlock = false;
    sshChannelClosed = sshChannelEof = connectFailed = false;
    socketErrorKind = SocketErrorKind::none;
    connectFailReason = 0;
}

bool SocketParams::failConnect(int reason) {
    connectFailed = true;
    connectFailReason = reason;
    return false;
}

void SocketParams::logSocketResults(std::string_view tag, LogBase& log) const {
    if (timedOut && reportTimeouts) log.LogData(tag, "Socket operation timeout.");
    if (aborted) log.LogData(tag, "Socket operation aborted by application.");
    if (connectionClosed) log.LogData(tag, "Socket connection closed.");
    if (fatalError) log.LogData(tag, "Socket fatal error.");
    if (sshChannelEof) log.LogData(tag, "SSH channel EOF.");
    if (sshChannelClosed) log.LogData(tag, "SSH channel closed.");
    if (sendWouldBlock) log.LogData(tag, "Socket send would block on poll.");
}

}  // namespace vantrel
