#include "api/json/json_frame.h"

#include "api/text/cls_date_time.h"
#include "fs/file_sys.h"
#include "text/time/date_text.h"

namespace vantrel {

std::shared_ptr<VantrelCritSec> lockOfDocument(const std::shared_ptr<_vnJsonDoc>& document) {
    if (!document) return nullptr;
    return {document, &document->lock};
}

bool giveText(std::optional<std::string> text, std::string& out) {
    if (text) out = std::move(*text);
    return text.has_value();
}

bool setFromDateText(ClsDateTime& dateTime, std::string_view text, bool local) {
    VantrelSysTime time = dateTime.time;
    if (!setFromString(time, local, text)) return false;
    dateTime.time = time;
    return true;
}

bool setDtFromText(ClsDtObj& fields, bool local, const std::optional<std::string>& text) {
    const Ref<ClsDateTime> dateTime = makeRef<ClsDateTime>();
    if (!text || !setFromDateText(*dateTime, *text, local)) return false;
    dateTime->getDtObjFields(local, fields);
    return true;
}

bool namesJsonFile(std::string_view text, char openingBracket) {
    constexpr size_t kMaxNameSize = 511;
    if (text.size() > kMaxNameSize || text.find(openingBracket) != std::string_view::npos) return false;
    LogNull quiet;
    const std::optional<FileStatus> status = FileSys::getFileStatus(text, quiet);
    return status && status->isRegular();
}

}  // namespace vantrel
