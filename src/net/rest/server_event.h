// One event of a text/event-stream, as the server-sent events format of the HTML standard writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;
class ReadUntilMatchSrc;
struct SocketParams;

struct ServerEvent {
    std::string name;
    /// Every data line, each followed by CRLF.
    std::string data;
    std::string lastEventId;
    int retry = 0;
};

ServerEvent parseServerEvent(std::string_view text);

/// An event whose lines end in LF alone gets CRLF line ends; one that holds a CR is left as it is.
std::string withCrlfLineEnds(std::string_view event);

/// How reading an event stream came to its end.
enum class EventStreamEnd {
    stopped,  ///< the consumer took no more events
    aborted,
    closed,  ///< the server ended the stream after a whole event
    failed,  ///< the stream ended inside an event, or an event outgrew its bound
};

/// Reads a text/event-stream from `source` and gives each whole event, with CRLF line ends and the blank line that
/// ended it, to `deliver`, which returns false to take no more. An event ends at the first CRLF CRLF or LF LF. A wait
/// that only timed out is waited again.
EventStreamEnd readServerEvents(ReadUntilMatchSrc& source, uint32_t waitMs, SocketParams& params, LogBase& log,
                                const std::function<bool(std::string_view)>& deliver);

}  // namespace vantrel
