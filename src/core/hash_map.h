// A map from strings to strings whose order of iteration is fixed, because callers see it through Hashtable. Maps
// whose order nobody sees are StringMaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_map.h"

namespace vantrel {

class _vnHashMap {
public:
    struct Item {
        std::string_view key;
        std::string_view value;
    };

    /// The number of buckets decides only the order of items(). 0 means 521, and the least is 101.
    explicit _vnHashMap(uint32_t bucketCount = 0);

    size_t size() const { return entries_.size(); }
    bool wasEverFilled() const { return nextSerial_ != 0; }

    /// A key that is present keeps its place in the order.
    void hashInsertString(std::string_view key, std::string_view value);
    /// The view lasts until that key changes.
    std::optional<std::string_view> hashLookupString(std::string_view key) const;
    bool hashContains(std::string_view key) const { return entries_.contains(key); }
    bool hashDelete(std::string_view key);
    void hashClear() { entries_.clear(); }

    /// By the bucket of the key's djb2 hash, and within a bucket the newest first. The views last until the map
    /// changes.
    std::vector<Item> items() const;

    /// Appends the document <hashtable><e><k>key</k><v>value</v></e>...</hashtable>.
    void toXml(std::string& out) const;

private:
    struct Entry {
        std::string value;
        uint64_t serial;
    };

    StringMap<Entry> entries_;
    uint32_t bucketCount_;
    uint64_t nextSerial_ = 0;
};

enum class ValueEscaping { None, Json, Url };

/// Replaces every {$name} by the value of that name, or by nothing. A prefix such as "i." in {$i.name} is ignored.
void substituteVars(std::string& text, const _vnHashMap& variables, ValueEscaping escaping = ValueEscaping::None);

}  // namespace vantrel
