// ServerSentEvent: one event, parsed.
#include "api/rest/cls_server_sent_event.h"

#include "frame/method_frame.h"

namespace vantrel {

bool ClsServerSentEvent::LoadEvent(std::string_view text) {
    MethodFrame call(*this, "LoadEvent", MethodFrame::Header::VersionOnly);
    event = parseServerEvent(text);
    return true;
}

}  // namespace vantrel
