// Hashtable: strings looked up by strings.
#pragma once

#include "core/hash_map.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsStringBuilder;
class ClsStringTable;

/// Integers are kept as their decimal text. The type shows no log, so its methods open no frame.
class ClsHashtable final : public ClsBase {
public:
    _vnHashMap map;

    bool AddStr(std::string_view key, std::string_view value);
    bool AddInt(std::string_view key, int value) { return AddStr(key, std::to_string(value)); }
    bool AddQueryParams(std::string_view queryParams);
    bool AddFromXmlSb(ClsStringBuilder& sb);
    bool Remove(std::string_view key) { return map.hashDelete(key); }
    void Clear() { map.hashClear(); }
    bool ClearWithNewCapacity(int capacity);

    bool Contains(std::string_view key) const { return map.hashContains(key); }
    bool ContainsIntKey(int key) const { return Contains(std::to_string(key)); }
    bool LookupStr(std::string_view key, std::string& out) const;
    int LookupInt(std::string_view key) const;
    bool GetKeys(ClsStringTable& keys) const;
    bool ToXmlSb(ClsStringBuilder& sb);

private:
    /// GetKeys fails on a table that has never been filled, sized or saved.
    bool started_ = false;
};

}  // namespace vantrel
