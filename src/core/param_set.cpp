/*
 * Holds name and value pairs in a vector in order of arrival and finds them by linear search with
 * an exact comparison. A name may occur more than once; lookups and single removal then act on the
 * first pair.
 */
#include "core/param_set.h"

#include <algorithm>

#include "core/string_replace.h"
#include "core/string_split.h"
#include "core/unicode_text.h"
#include "core/url_encode.h"

namespace vantrel {

void _vnParamSet::addParam(std::string_view name, std::string_view value, bool allowDuplicates) {
    // Copied before anything is removed, because both views may point into a pair that the removal
    // destroys. The new pair goes to the end: setting a to 3 in a=1, b=2 gives b=2, a=3.
    StringPair added{std::string(name), std::string(value)};
    if (!allowDuplicates) removeParam(added.key, true);
    params_.push_back(std::move(added));
}

void _vnParamSet::removeParam(std::string_view name, bool all) {
    if (all) {
        // A copy, since the name may be a view of a pair that moves.
        std::erase_if(params_, [key = std::string(name)](const StringPair& pair) { return pair.key == key; });
    } else if (const auto index = indexOfParam(name)) {
        params_.erase(params_.begin() + static_cast<ptrdiff_t>(*index));
    }
}

std::optional<size_t> _vnParamSet::indexOfParam(std::string_view name) const {
    const auto found = std::ranges::find(params_, name, &StringPair::key);
    if (found == params_.end()) return std::nullopt;
    return static_cast<size_t>(found - params_.begin());
}

std::optional<std::string_view> _vnParamSet::getParamValue(std::string_view name) const {
    const auto index = indexOfParam(name);
    if (!index) return std::nullopt;
    // The view refers to the stored string, so it must not be used after the list changes. An
    // empty value is distinct from a missing name, which gives nothing.
    return params_[*index].value;
}

void _vnParamSet::sortByName(bool ascending) {
    std::stable_sort(params_.begin(), params_.end(), [=](const StringPair& a, const StringPair& b) {
        // Descending order swaps the operands instead of negating the result, since equal names
        // must compare false both ways for the sort to be valid and stable.
        return ascending ? a.key < b.key : b.key < a.key;
    });
}

void _vnParamSet::loadUrlEncoded(std::string_view text, bool lowerCaseNames) {
    // Splitting comes before decoding, so that an encoded %26 or %3D stays part of its name or
    // value. In "a=1&b&=3", b gets an empty value and the last piece is dropped.
    for (const std::string_view piece : split(text, '&', {.quotes = true, .escapes = true})) {
        const auto [name, value] = splitAtChar(piece, '=').value_or(std::pair(piece, ""));
        if (name.empty()) continue;
        StringPair& pair = params_.emplace_back();
        appendPercentDecoded(pair.key, name, true);
        appendPercentDecoded(pair.value, value, true);
        if (lowerCaseNames) pair.key = lowerUtf8(pair.key);
    }
}

void _vnParamSet::replaceAllInSb(std::string& text) const {
    // Later pairs also see text put in by earlier ones: with a=b and then b=c, "a" ends up as "c".
    for (const auto& [name, value] : params_) replaceAllOccurances(text, name, value);
}

}  // namespace vantrel
