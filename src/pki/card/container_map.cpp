#include "pki/card/container_map.h"

#include <algorithm>
#include <cstring>

#include "core/utf.h"

namespace vantrel {

std::string ContainerRecord::name() const {
    std::u16string units;
    for (size_t at = 0; at < kNameBytes; at += 2) {
        const auto unit = static_cast<char16_t>(loadLe16(record_ + at));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return utf16ToUtf8(units);
}

void ContainerRecord::setName(std::string_view name) {
    std::memset(record_, 0, kNameBytes);
    const std::u16string units = utf8ToUtf16(name);
    for (size_t i = 0; i < units.size() && i < kNameBytes / 2; ++i) storeLe16(record_ + 2 * i, units[i]);
}

void ContainerRecord::setDefault(bool isDefault) {
    record_[kFlags] =
        static_cast<uint8_t>(isDefault ? record_[kFlags] | kDefaultFlag : record_[kFlags] & ~kDefaultFlag);
}

void ContainerRecord::clear() {
    std::memset(record_, 0, kContainerRecordSize);
}

void ContainerMap::growTo(size_t count) {
    if (count <= size()) return;
    bytes_.truncate(size() * kContainerRecordSize);
    bytes_.appendCharN(0, (count - size()) * kContainerRecordSize);
}

void ContainerMap::makeDefault(size_t index) {
    for (size_t i = 0; i < size(); ++i) record(i).setDefault(i == index);
}

}  // namespace vantrel
