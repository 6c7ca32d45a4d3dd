#include "net/rest/server_event.h"

#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "fs/io/read_until_match.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

constexpr std::string_view kLineTrim = " \t\r\n";
/// An event longer than this is no event.
constexpr size_t kMostEventSize = 16 * 1024 * 1024;
constexpr size_t kEventReceiveSize = 65536;

/// The length of the first whole event in `text`, with the blank line that ends it.
std::optional<size_t> eventLength(std::string_view text) {
    size_t end = text.npos;
    size_t markerSize = 0;
    if (const size_t crlf = text.find("\r\n\r\n"); crlf != text.npos) {
        end = crlf;
        markerSize = 4;
    }
    if (const size_t lf = text.find("\n\n"); lf != text.npos && lf < end) {
        end = lf;
        markerSize = 2;
    }
    if (end == text.npos) return std::nullopt;
    return end + markerSize;
}

void applyField(ServerEvent& event, std::string_view name, std::string_view value) {
    if (name == "data") {
        event.data.append(value).append("\r\n");
    } else if (name == "event") {
        event.name = value;
    } else if (name == "id") {
        event.lastEventId = value;
    } else if (name == "retry") {
        event.retry = intValue(leadingDigits(value));
    }
}

}  // namespace

ServerEvent parseServerEvent(std::string_view text) {
    ServerEvent event;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = trimmed(text.substr(0, end), kLineTrim);
        text = end == text.npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.starts_with(':')) continue;
        const size_t colon = line.find(':');
        if (colon == line.npos) {
            applyField(event, line, {});
        } else {
            applyField(event, line.substr(0, colon), trimmedLeft(line.substr(colon + 1), " \t"));
        }
    }
    return event;
}

std::string withCrlfLineEnds(std::string_view event) {
    std::string text(event);
    if (!containsChar(text, '\r')) toCRLF(text);
    return text;
}

EventStreamEnd readServerEvents(ReadUntilMatchSrc& source, uint32_t waitMs, SocketParams& params, LogBase& log,
                                const std::function<bool(std::string_view)>& deliver) {
    DataBuffer pending;
    for (;;) {
        if (const auto length = eventLength(asText(pending.view()))) {
            if (!deliver(withCrlfLineEnds(asText(pending.view().first(*length))))) return EventStreamEnd::stopped;
            pending.removeHead(*length);
            continue;
        }
        if (pending.size() > kMostEventSize) {
            log.LogError("The server sent 16 MB without ending an event.");
            return EventStreamEnd::failed;
        }
        if (params.checkAbort(log)) return EventStreamEnd::aborted;
        params.initFlags();
        const size_t before = pending.size();
        const bool received = source.rumReceiveBytesOrBuffered(pending, {kEventReceiveSize, waitMs}, params, log);
        if (received && pending.size() > before) continue;
        if (params.hasOnlyTimeout()) continue;
        if (params.aborted) return EventStreamEnd::aborted;
        return pending.empty() ? EventStreamEnd::closed : EventStreamEnd::failed;
    }
}

}  // namespace vantrel
