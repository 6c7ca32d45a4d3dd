#include "mail/smtp_pop3/reply_line.h"

#include <algorithm>
#include <mutex>

#include "core/log_base.h"
#include "net/connection/socket2.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

constexpr size_t kPieceSize = 65536;

/// Receives once, from the read-ahead buffer first. An empty delivery is the end of the connection.
bool receiveMore(Socket2& connection, DataBuffer& out, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const size_t before = out.size();
    if (!connection.rumReceiveBytesOrBuffered(out, {kPieceSize, timeoutMs}, params, log)) return false;
    if (out.size() > before) return true;
    params.connectionClosed = true;
    log.LogError("The server closed the connection.");
    return false;
}

}  // namespace

bool readUntilTerminator(Socket2& connection, std::string_view terminator, DataBuffer& out, size_t maxBytes,
                         uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(connection.receiveLock());
    params.initFlags();
    size_t searchFrom = 0;
    for (;;) {
        const size_t found = out.text().find(terminator, searchFrom);
        if (found != std::string_view::npos) {
            const size_t end = found + terminator.size();
            if (end < out.size()) connection.getReadAheadBuffer().append(out.view().subspan(end));
            out.truncate(end);
            return true;
        }
        if (out.size() > maxBytes) {
            log.LogError("The server's reply is too long; the connection is closed.");
            log.LogDataLong("maxBytes", maxBytes);
            params.fatalError = true;
            return false;
        }
        searchFrom = out.size() >= terminator.size() ? out.size() - terminator.size() + 1 : 0;
        if (!receiveMore(connection, out, timeoutMs, params, log)) return false;
    }
}

bool readReplyLine(Socket2& connection, std::string& out, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    DataBuffer line;
    const bool ok = readUntilTerminator(connection, "\r\n", line, kMaxReplyLine, timeoutMs, params, log);
    out.assign(line.text());
    return ok;
}

}  // namespace vantrel
