#include "api/runtime/cls_log.h"
#include "text/time/date_text.h"

namespace vantrel {

void ClsLog::Clear(std::string_view initialTag) {
    log().setRootName(initialTag);
    log().Clear();
}

void ClsLog::LogDataMax(std::string_view tag, std::string_view message, int maxBytes) {
    log().LogDataMax(tag, message, maxBytes < 0 ? message.size() : static_cast<size_t>(maxBytes));
}

void ClsLog::LogDateTime(std::string_view tag, bool gmt) {
    vantrel::LogDateTime(log(), tag, gmt);
}

}  // namespace vantrel
