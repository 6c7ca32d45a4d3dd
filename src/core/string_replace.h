// In-place replacement in byte strings. Occurrences are taken from the left without overlap, an empty `find` is never
// found, and case is ignored for ASCII letters only. A `size_t` result is the number of replacements.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

size_t replaceChar(std::string& text, char from, char to);
/// Every byte that is one of `bytes` becomes `to`.
void replaceAnyOf(std::string& text, std::string_view bytes, char to);

size_t replaceAllOccurances(std::string& text, std::string_view find, std::string_view replacement);
size_t replaceAllOccurancesNoCase(std::string& text, std::string_view find, std::string_view replacement);
/// Replaces the occurrences that findWholeWord accepts.
size_t replaceAllWholeWords(std::string& text, std::string_view word, std::string_view replacement, bool urlMode);

bool replaceFirstOccurance(std::string& text, std::string_view find, std::string_view replacement, bool noCase = false);
bool replaceLastOccurance(std::string& text, std::string_view find, std::string_view replacement);
/// Replaces all that follows the last marker.
bool truncateAfterLast(std::string& text, std::string_view marker, std::string_view replacement);

/// Replaces what stands between the first `start` and the first `end` after it; false when either is missing.
bool replaceBetween(std::string& text, std::string_view start, std::string_view end, std::string_view replacement,
                    bool replaceMarkers);
/// Replaces `find` inside every region from a `start` to the next `end`; returns the number of regions.
size_t replaceAllBetween(std::string& text, std::string_view start, std::string_view end, std::string_view find,
                         std::string_view replacement);

/// The common body of the replacing functions: `findFrom(offset)` gives the next occurrence, `length` bytes long, in
/// the unchanged text, or npos.
template <typename Finder>
size_t replaceEachFound(std::string& text, size_t length, std::string_view replacement, Finder findFrom) {
    std::string result;
    size_t copied = 0;
    size_t count = 0;
    for (size_t at; (at = findFrom(copied)) != std::string::npos; copied = at + length) {
        if (count++ == 0) result.reserve(text.size() - length + replacement.size());
        result.append(text, copied, at - copied).append(replacement);
    }
    if (count != 0) text = std::move(result.append(text, copied));
    return count;
}

}  // namespace vantrel
