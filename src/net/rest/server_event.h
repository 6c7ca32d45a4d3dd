// One event of a text/event-stream, as the server-sent events format of the HTML standard writes it.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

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

}  // namespace vantrel
