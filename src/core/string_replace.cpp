/*
 * Replaces text in byte strings by pairing a search with one of two ways to write the result.
 * Single replacements hand the found offset to replaceAt, which treats npos as "nothing to do".
 * Replacements of every occurrence supply a finder to replaceEachFound, which gathers the output
 * in a second string and assigns it at the end, so the search runs over the original text
 * throughout.
 */
#include "core/string_replace.h"

#include "core/ascii.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

bool replaceAt(std::string& text, size_t at, size_t length, std::string_view replacement) {
    if (at == npos) return false;
    text.replace(at, length, replacement);
    return true;
}

}  // namespace

size_t replaceChar(std::string& text, char from, char to) {
    size_t count = 0;
    for (char& c : text) {
        if (c != from) continue;
        c = to;
        ++count;
    }
    return count;
}

void replaceAnyOf(std::string& text, std::string_view bytes, char to) {
    for (char& c : text) {
        if (containsChar(bytes, c)) c = to;
    }
}

size_t replaceAllOccurances(std::string& text, std::string_view find, std::string_view replacement) {
    // The finder sees the old text, so a replacement that contains `find` is not searched again:
    // "a" to "aa" turns "aba" into "aabaa" and counts 2.
    return replaceEachFound(text, find.size(), replacement, [&](size_t from) { return findMarker(text, find, from); });
}

size_t replaceAllOccurancesNoCase(std::string& text, std::string_view find, std::string_view replacement) {
    return replaceEachFound(text, find.size(), replacement,
                            [&](size_t from) { return indexOfNoCase(text, find, from); });
}

size_t replaceAllWholeWords(std::string& text, std::string_view word, std::string_view replacement, bool urlMode) {
    // Matches case exactly. The finder gets the whole text and an offset, not a shortened view, so
    // the byte before the offset still counts in the word test.
    return replaceEachFound(text, word.size(), replacement,
                            [&](size_t from) { return findWholeWord(text, word, true, urlMode, from); });
}

bool replaceFirstOccurance(std::string& text, std::string_view find, std::string_view replacement, bool noCase) {
    return replaceAt(text, noCase ? indexOfNoCase(text, find) : findMarker(text, find), find.size(), replacement);
}

bool replaceLastOccurance(std::string& text, std::string_view find, std::string_view replacement) {
    return replaceAt(text, findLastMarker(text, find), find.size(), replacement);
}

bool truncateAfterLast(std::string& text, std::string_view marker, std::string_view replacement) {
    const size_t at = findLastMarker(text, marker);
    // A marker at the very end leaves nothing to replace, and the replacement is simply appended.
    // "a=b=c" with "=" and "x" gives "a=b=x".
    return at != npos && replaceAt(text, at + marker.size(), npos, replacement);
}

bool replaceBetween(std::string& text, std::string_view start, std::string_view end, std::string_view replacement,
                    bool replaceMarkers) {
    const size_t startAt = text.find(start);
    if (startAt == npos) return false;
    const size_t inside = startAt + start.size();
    const size_t endAt = text.find(end, inside);
    if (endAt == npos) return false;
    // For "<b>x</b>" and the replacement "y", replacing the markers too covers 8 bytes from 0 and
    // gives "y"; otherwise 1 byte at 3 is replaced, which gives "<b>y</b>".
    return replaceMarkers ? replaceAt(text, startAt, endAt + end.size() - startAt, replacement)
                          : replaceAt(text, inside, endAt - inside, replacement);
}

size_t replaceAllBetween(std::string& text, std::string_view start, std::string_view end, std::string_view find,
                         std::string_view replacement) {
    std::string result;
    std::string_view rest = text;
    size_t regions = 0;
    // getBetween rejects empty markers, so each pass consumes at least the two markers and the
    // loop ends.
    while (const auto inside = getBetween(rest, start, end)) {
        std::string region(*inside);
        replaceAllOccurances(region, find, replacement);
        // `inside` is a view into `rest`, so this distance covers the start marker too, and the
        // marker is copied along with what precedes it.
        const auto offset = static_cast<size_t>(inside->data() - rest.data());
        result.append(rest, 0, offset).append(region).append(end);
        // The end marker is used up and cannot open the next region: with "|" for both, "|a|b|"
        // has one region, a.
        rest.remove_prefix(offset + inside->size() + end.size());
        ++regions;
    }
    // A region counts even if `find` does not occur in it. `rest` views the text, so it is
    // appended before the text is overwritten.
    if (regions != 0) text = std::move(result.append(rest));
    return regions;
}

}  // namespace vantrel
