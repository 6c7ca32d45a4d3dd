// Searching in byte strings: markers, whole words and wildcard patterns. Results are offsets (npos for none) or views
// of the text searched. The case-insensitive basics are in core/ascii.h.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

/// The first occurrence at or after `start`. Unlike `find`, an empty marker is never found.
size_t findMarker(std::string_view text, std::string_view marker, size_t start = 0);
/// The last of the occurrences that a scan from the left finds without overlap.
size_t findLastMarker(std::string_view text, std::string_view marker);

inline bool containsChar(std::string_view text, char c) {
    return text.find(c) != std::string_view::npos;
}
inline bool containsSubstring(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}
inline bool containsAnyOf(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}
bool containsCharInRange(std::string_view text, unsigned char low, unsigned char high);
size_t countCharOccurances(std::string_view text, char c);
/// Whether there is a CR or an LF that is not part of a CRLF.
bool hasBareLineEnd(std::string_view text);

/// The text between the first `start` and the first `end` after it.
std::optional<std::string_view> getBetween(std::string_view text, std::string_view start, std::string_view end);
/// The same, optionally with both markers (which may then overlap); empty when a marker is missing.
std::string_view getBetweenOpt(std::string_view text, std::string_view start, std::string_view end, bool withMarkers);
/// The text after `first` and then `second`, up to `end`. An empty marker is left out of the search.
std::optional<std::string_view> getBetween3(std::string_view text, std::string_view first, std::string_view second,
                                            std::string_view end);
/// What follows the first "name=" up to the next ';'.
std::optional<std::string_view> getParamValue(std::string_view text, std::string_view name);

/// The text up to its first CR or LF.
std::string_view firstLine(std::string_view text);
/// The text up to its first whitespace.
std::string_view firstWord(std::string_view text);
std::string_view leadingDigits(std::string_view text);

/// Letters (those of Latin-1 included), digits and '_'.
bool isWordChar(char c);
/// Word bytes and the punctuation found inside URLs.
bool isUrlChar(char c);
/// The first occurrence at or after `start` that no word byte (URL byte in `urlMode`) touches.
size_t findWholeWord(std::string_view text, std::string_view word, bool caseSensitive, bool urlMode, size_t start = 0);

/// '*' matches any run of bytes; no other character is special.
bool vnMatchesWildcard(std::string_view text, std::string_view pattern, bool caseSensitive);
/// Empty patterns are ignored.
bool vnMatchesAnyWildcard(std::string_view text, std::span<const std::string> patterns, bool caseSensitive);

}  // namespace vantrel
