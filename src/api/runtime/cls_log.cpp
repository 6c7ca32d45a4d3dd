#include "api/runtime/cls_log.h"

namespace vantrel {

void ClsLog::Clear(std::string_view initialTag) {
    log().setRootName(initialTag);
    log().Clear();
}

void ClsLog::LogDataMax(std::string_view tag, std::string_view message, int maxBytes) {
    log().LogDataMax(tag, message, maxBytes < 0 ? message.size() : static_cast<size_t>(maxBytes));
}

}  // namespace vantrel
