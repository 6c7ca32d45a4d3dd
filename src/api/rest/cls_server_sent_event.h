// ServerSentEvent: one event of an event stream, parsed.
#pragma once

#include "frame/cls_base.h"
#include "net/rest/server_event.h"

namespace vantrel {

class ClsServerSentEvent final : public ClsBase {
public:
    ServerEvent event;

    bool LoadEvent(std::string_view text);
};

}  // namespace vantrel
