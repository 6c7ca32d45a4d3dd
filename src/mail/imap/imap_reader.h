// Reads one IMAP response from a byte source: a line, and for each literal that a line announces ("{n}" at its end),
// exactly n bytes and the line that follows them (RFC 3501, section 4.3). Lines are capped by the reply reader;
// literals are read as they arrive, so memory grows with the bytes received, never with the size claimed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/imap_values.h"

namespace vantrel {

class DataBufferView;
class LogBase;
class ReadUntilMatchSrc;
struct SocketParams;

struct ImapReadOutcome {
    bool ok = false;
    /// Only a timeout stopped the read; the unfinished line waits in the source's read-ahead buffer.
    bool timedOut = false;
};

/// Appends the response to `entry`, literals inline, and to `literals` where the data of each stands. `heard` hears
/// of each line as it arrives, and of each literal as "(n bytes)\r\n" with `literal` set. A line's CR CR LF becomes
/// CR LF.
ImapReadOutcome readImapResponse(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params,
                                 uint32_t timeoutMs, std::string& entry, std::vector<ImapLiteral>& literals,
                                 const std::function<void(std::string_view, bool literal)>& heard, LogBase& log);

/// One line with its CR LF, or a failure.
ImapReadOutcome readImapLine(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params,
                             uint32_t timeoutMs, std::string& line, LogBase& log);

}  // namespace vantrel
