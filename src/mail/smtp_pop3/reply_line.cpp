#include "mail/smtp_pop3/reply_line.h"

#include <mutex>

#include "net/connection/reply_reader.h"
#include "net/connection/socket2.h"
#include "net/socket/socket_params.h"

namespace vantrel {

bool readUntilTerminator(Socket2& connection, std::string_view terminator, DataBuffer& out, size_t maxBytes,
                         uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(connection.receiveLock());
    params.initFlags();
    ReplyReader reader(connection, params, log);
    return reader.readUntil(terminator, out, maxBytes, timeoutMs);
}

bool readReplyLine(Socket2& connection, std::string& out, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    const std::lock_guard lock(connection.receiveLock());
    params.initFlags();
    ReplyReader reader(connection, params, log);
    out.clear();
    reader.onLine = [&out](std::string_view line) { out.assign(line); };
    return reader.readLine(timeoutMs).has_value();
}

}  // namespace vantrel
