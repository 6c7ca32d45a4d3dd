#pragma once

#include <cstddef>

namespace vantrel {

/// The item at an index that a caller gave; null when there is none.
template <class List>
auto* itemAt(List& list, int index) {
    const auto position = static_cast<size_t>(index);
    return index >= 0 && position < list.size() ? &list[position] : nullptr;
}

/// False when there is no such item.
template <class List>
bool removeItemAt(List& list, int index) {
    if (!itemAt(list, index)) return false;
    list.erase(list.begin() + index);
    return true;
}

}  // namespace vantrel
