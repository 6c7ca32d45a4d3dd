// The SMTP and POP3 engines read their servers' replies through here, on the shared capped reply reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class Socket2;
struct SocketParams;

/// The longest line a mail server may send; more is a hostile server.
inline constexpr size_t kMaxReplyLine = 1 << 20;

/// Replaces `out` with one line as it arrived, its line end included. A line longer than kMaxReplyLine fails, logged.
[[nodiscard]] bool readReplyLine(Socket2& connection, std::string& out, uint32_t timeoutMs, SocketParams& params,
                                 LogBase& log);

/// Appends to `out` until it ends with `terminator`, looking only at what is new. More than `maxBytes` fails, logged.
[[nodiscard]] bool readUntilTerminator(Socket2& connection, std::string_view terminator, DataBuffer& out,
                                       size_t maxBytes, uint32_t timeoutMs, SocketParams& params, LogBase& log);

}  // namespace vantrel
