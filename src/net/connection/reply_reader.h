// Reads the replies of line-based protocols: the numbered replies that FTP (RFC 959, section 4.2) and SMTP
// (RFC 5321, section 4.2) share, single- or multi-line, and single lines such as those of POP3.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/io/read_until_match.h"

namespace vantrel {

struct SocketParams;

/// One reply. `text` is every line as it arrived, line endings included.
struct NumberedReply {
    int code = 0;
    std::string text;

    /// The lines without their line endings.
    std::vector<std::string_view> lines() const;
    /// The last line without its code and separator, trimmed.
    std::string_view lastMessage() const;
    bool isPreliminary() const { return code >= 100 && code < 200; }
    bool isSuccess() const { return code >= 200 && code < 300; }
    bool isIntermediate() const { return code >= 300 && code < 400; }
};

/// Reads in blocks, checks for an abort before each receive and caps a reply at `maxReplySize`. What arrives after a
/// line goes back to the source's read-ahead buffer, where the connection's other reads find it. After a failure the
/// caller should close the connection: the bytes of an unfinished line are logged and dropped.
class ReplyReader {
public:
    static constexpr size_t kMaxReplySize = 1024 * 1024;

    ReplyReader(ReadUntilMatchSrc& source, DataBufferView& readAhead, SocketParams& params, LogBase& log)
        : source_(source), readAhead_(readAhead), params_(params), log_(log) {}
    /// For a Socket2 or anything else that shows its read-ahead buffer.
    template <class Source>
    ReplyReader(Source& source, SocketParams& params, LogBase& log)
        : ReplyReader(source, source.getReadAheadBuffer(), params, log) {}

    /// Reads a numbered reply: "ddd text", or "ddd-" ... up to a line that starts with the same "ddd ". Lines in
    /// between are text, whatever they hold.
    [[nodiscard]] std::optional<NumberedReply> readReply(uint32_t timeoutMs);
    /// Reads up to and including the next LF, and gives the line without CR LF. A longer line than `maxSize` fails.
    [[nodiscard]] std::optional<std::string> readLine(uint32_t timeoutMs, size_t maxSize = kMaxReplySize);

    /// Appends up to and including `terminator`, such as the "\r\n.\r\n" that ends a POP3 body, and fails once
    /// `out` would grow beyond `maxSize` without it.
    [[nodiscard]] bool readUntil(std::string_view terminator, DataBuffer& out, size_t maxSize, uint32_t timeoutMs);

    /// Hears of each line of a reply, with its line ending, as it arrives: for transcripts.
    std::function<void(std::string_view line)> onLine;
    /// Whether the last failure was a reply beyond the cap.
    bool tooLarge() const { return tooLarge_; }
    /// Whether the last failure was a timeout, after which nothing was lost and the read may be tried again.
    bool timedOut() const { return timedOut_; }

private:
    /// `limit` is the cap that `room` is left of, for the log.
    bool appendLine(std::string& out, size_t room, uint32_t timeoutMs, size_t limit = kMaxReplySize);
    bool receiveMore(DataBuffer& pending, uint32_t timeoutMs);
    void logUnfinished(ByteView pending);

    ReadUntilMatchSrc& source_;
    DataBufferView& readAhead_;
    SocketParams& params_;
    LogBase& log_;
    bool tooLarge_ = false;
    bool timedOut_ = false;
};

/// The code at the start of a reply line when it is one: three digits followed by a space, a '-' or the line's end.
std::optional<int> replyCodeOf(std::string_view line);

}  // namespace vantrel
