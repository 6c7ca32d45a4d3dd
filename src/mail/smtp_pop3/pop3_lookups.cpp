// What the LIST and UIDL listings of the session left, looked up without a command.
#include "mail/smtp_pop3/pop3.h"

namespace vantrel {

int Pop3::getMsgSizeByNum(int msgNum) const {
    if (msgNum < 0 || static_cast<size_t>(msgNum) >= sizes_.size()) return -1;
    return sizes_[static_cast<size_t>(msgNum)];
}

uint32_t Pop3::getTotalSizeOfRange(int first, int last, int maxSize) const {
    uint32_t total = 0;
    if (first > last) return total;
    for (int64_t n = first; n <= last; ++n) {
        const bool listed = n >= 0 && static_cast<uint64_t>(n) < sizes_.size();
        const int size = listed ? sizes_[static_cast<size_t>(n)] : 0;
        if (maxSize == 0 || size <= maxSize) total += static_cast<uint32_t>(size) + 300;
    }
    return total;
}

bool Pop3::getUidlByMsgNum(int msgNum, std::string& uidl) const {
    uidl.clear();
    if (msgNum < 0 || static_cast<size_t>(msgNum) >= uidlsByNumber_.size()) return false;
    uidl = uidlsByNumber_[static_cast<size_t>(msgNum)];
    return !uidl.empty();
}

int Pop3::lookupMsgNumByUidl(std::string_view uidl) const {
    if (!uidlMap_) return -1;
    const auto found = uidlMap_->find(std::string(uidl));
    return found == uidlMap_->end() ? -1 : found->second;
}

}  // namespace vantrel
