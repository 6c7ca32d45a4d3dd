#include "net/rest/server_event.h"

#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr std::string_view kLineTrim = " \t\r\n";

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

}  // namespace vantrel
