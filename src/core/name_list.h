// Testing a name against a short list of names.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/ascii.h"

namespace vantrel {

inline bool equalsAnyIgnoreCase(std::string_view text, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (equalsIgnoreCase(text, name)) return true;
    }
    return false;
}

}  // namespace vantrel
