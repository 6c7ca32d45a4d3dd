#include "api/text/cls_hashtable.h"

#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "core/string_number.h"
#include "core/string_split.h"

namespace vantrel {

bool ClsHashtable::AddStr(std::string_view key, std::string_view value) {
    map.hashInsertString(key, value);
    return true;
}

bool ClsHashtable::ClearWithNewCapacity(int capacity) {
    map = _vnHashMap(capacity < 0 ? 1 : static_cast<uint32_t>(capacity));
    return true;
}

bool ClsHashtable::LookupStr(std::string_view key, std::string& out) const {
    const auto value = map.hashLookupString(key);
    if (value) out = *value;
    return value.has_value();
}

int ClsHashtable::LookupInt(std::string_view key) const {
    return intValue(map.hashLookupString(key).value_or(""));
}

bool ClsHashtable::GetKeys(ClsStringTable& keys) const {
    for (const auto& item : map.items()) keys.table.appendStr(item.key);
    return true;
}

bool ClsHashtable::ToXmlSb(ClsStringBuilder& sb) const {
    map.toXml(sb.text.getUtf8Sb_rw());
    return true;
}

}  // namespace vantrel
