#include "api/rest/cls_server_sent_event.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType serverSentEventType = type<ClsServerSentEvent>("ServerSentEvent", "One event of an event stream.", {}, {
    action<&ClsServerSentEvent::LoadEvent>("LoadEvent(text)", "Parses the text of one event."),
    readOnlyField<&ClsServerSentEvent::event, &ServerEvent::name>("EventName", "The event field."),
    readOnlyField<&ClsServerSentEvent::event, &ServerEvent::data>("Data", "The data lines, each ending in CRLF."),
    readOnlyField<&ClsServerSentEvent::event, &ServerEvent::lastEventId>("LastEventId", "The id field."),
    readOnlyField<&ClsServerSentEvent::event, &ServerEvent::retry>("Retry", "The retry field; 0 when there is none."),
});

}  // namespace vantrel
