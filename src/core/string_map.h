// The standard hash containers keyed by strings, made searchable by a string_view without a copy.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vantrel {

struct StringHash : std::hash<std::string_view> {
    using is_transparent = void;
};

template <class Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

using StringSeen = std::unordered_set<std::string, StringHash, std::equal_to<>>;

}  // namespace vantrel
