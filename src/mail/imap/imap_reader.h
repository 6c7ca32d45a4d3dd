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

/// A SEARCH or SORT answer names every match on one line, which for a mailbox of millions runs to megabytes.
inline constexpr size_t kMaxImapLineSize = 64u << 20;
/// While idling a server sends short status lines, and a check keeps each as XML that escaping can make six times as
/// long: a line of it is held to the 1 MiB of a reply of the other mail protocols.
inline constexpr size_t kMaxIdleLineSize = 1u << 20;

struct ImapReadOutcome {
    bool ok = false;
    /// Only a timeout stopped the read; the unfinished line waits in the source's read-ahead buffer.
    bool timedOut = false;
};

/// What the responses to one command may add up to, counted apart for the text of their lines and for their
/// literals. No real server comes near; a server that keeps sending past it is cut off. The lines are counted with
/// what keeping them takes: each response is charged, beyond its text, for its place in the result set and for
/// where each of its literals stands, so that many short lines cannot hold several times the bound.
struct ImapAnswerBudget {
    static constexpr size_t kMaxLineBytes = 256u << 20;
    static constexpr uint64_t kMaxLiteralBytes = 2ull << 30;
    /// What keeping one response takes beyond its text, as measured: its string in the result set and the
    /// allocator's share of its text. Its literals' places are charged apart.
    static constexpr size_t kKeptResponseBytes = 48;

    size_t lineBytes = 0;
    uint64_t literalBytes = 0;

    /// False, logged, once either total passes its bound.
    [[nodiscard]] bool take(size_t lines, size_t literals, LogBase& log);
};

/// Appends the response to `entry`, literals inline, and to `literals` where the data of each stands. `heard` hears
/// of each line as it arrives, and of each literal as "(n bytes)\r\n" with `literal` set. A line's CR CR LF becomes
/// CR LF. Each line, and each literal before its data is read, is taken from `budget`.
ImapReadOutcome readImapResponse(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params,
                                 uint32_t timeoutMs, std::string& entry, std::vector<ImapLiteral>& literals,
                                 ImapAnswerBudget& budget,
                                 const std::function<void(std::string_view, bool literal)>& heard, LogBase& log);

/// One line with its CR LF, or a failure; so is a line longer than `maxSize`.
ImapReadOutcome readImapLine(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params,
                             uint32_t timeoutMs, std::string& line, LogBase& log, size_t maxSize = kMaxImapLineSize);

}  // namespace vantrel
