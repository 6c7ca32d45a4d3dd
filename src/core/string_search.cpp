/*
 * Searches byte strings for markers, words, regions and wildcard patterns, and gives its results
 * as offsets, flags or views into the caller's text. Case-sensitive marker searches go through
 * findMarker, and findInCase picks between it and the search that ignores case for word and
 * wildcard matching. The region functions narrow a view step by step. Returned views own nothing,
 * so the searched text must outlive them.
 */
#include "core/string_search.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "core/byte_set.h"
#include "core/string_edit.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

// 0xD7, 0xF7 and the bytes 0x80 to 0xBF are left out, so they separate words.
constexpr ByteSet kWordBytes =
    ByteSet::alphanumeric().with("_").withRange(0xC0, 0xD6).withRange(0xD8, 0xF6).withRange(0xF8, 0xFF);
constexpr ByteSet kUrlBytes = kWordBytes.with("@/.-%:?!&;");

size_t findInCase(std::string_view text, std::string_view needle, bool caseSensitive, size_t start = 0) {
    return caseSensitive ? findMarker(text, needle, start) : indexOfNoCase(text, needle, start);
}

}  // namespace

size_t findMarker(std::string_view text, std::string_view marker, size_t start) {
    // The second test also keeps `text.size() - start` from wrapping, so callers may pass an
    // offset at or past the end. The result counts from the start of the text, not from `start`.
    if (marker.empty() || start >= text.size()) return npos;
    // memmem takes linear time on any input, which string_view::find does not.
    const void* found = memmem(text.data() + start, text.size() - start, marker.data(), marker.size());
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : npos;
}

// Scans from the left without overlap, which can differ from rfind: for "aa" in "aaa" it gives 0,
// where rfind gives 1.
size_t findLastMarker(std::string_view text, std::string_view marker) {
    size_t last = npos;
    for (size_t at = findMarker(text, marker); at != npos; at = findMarker(text, marker, at + marker.size())) last = at;
    return last;
}

bool containsCharInRange(std::string_view text, unsigned char low, unsigned char high) {
    // Taking the byte as unsigned char makes values from 0x80 up compare as 128 to 255 instead of
    // as negative numbers.
    return std::any_of(text.begin(), text.end(), [=](unsigned char c) { return c >= low && c <= high; });
}

size_t countCharOccurances(std::string_view text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

bool hasBareLineEnd(std::string_view text) {
    static constexpr ByteSet kLineEnds("\r\n");
    // Steps 2 bytes past an intact CRLF; with a step of 1 its LF would be reported as bare.
    for (size_t at = kLineEnds.findIn(text); at < text.size(); at = kLineEnds.findIn(text, at + 2)) {
        if (!text.substr(at).starts_with("\r\n")) return true;
    }
    return false;
}

std::optional<std::string_view> getBetween(std::string_view text, std::string_view start, std::string_view end) {
    if (start.empty() || end.empty()) return std::nullopt;
    // The empty second marker is found at offset 0 and removes nothing, which leaves a search with
    // two markers.
    return getBetween3(text, start, {}, end);
}

std::string_view getBetweenOpt(std::string_view text, std::string_view start, std::string_view end, bool withMarkers) {
    // An empty result can mean a missing marker as well as an empty region; getBetween tells the
    // two apart.
    if (!withMarkers) return getBetween(text, start, end).value_or("");
    const size_t from = findMarker(text, start);
    // Searching past `from` keeps an equal start marker from being found again as its own end:
    // "|a|" with "|" for both gives "|a|".
    const size_t to = from == npos ? npos : findMarker(text, end, from + 1);
    return to == npos ? "" : text.substr(from, to + end.size() - from);
}

std::optional<std::string_view> getBetween3(std::string_view text, std::string_view first, std::string_view second,
                                            std::string_view end) {
    // Each marker is looked for behind the one before it. For "a=1;b=2;" with "b", "=" and ";",
    // the text shrinks to "=2;", then to "2;", and the result is "2". An empty `end` takes the
    // rest of the text.
    for (const std::string_view marker : {first, second}) {
        const size_t at = text.find(marker);
        if (at == npos) return std::nullopt;
        text.remove_prefix(at + marker.size());
    }
    const size_t length = end.empty() ? text.size() : text.find(end);
    if (length == npos) return std::nullopt;
    return text.substr(0, length);
}

std::optional<std::string_view> getParamValue(std::string_view text, std::string_view name) {
    // The temporary key lasts until the call returns, and the result views `text` rather than the
    // key.
    const auto rest = getBetween3(text, std::string(trimmed(name)) + '=', {}, {});
    if (!rest) return std::nullopt;
    // Without a ';' the search gives npos and substr takes all that is left: "charset=utf-8; q=1"
    // gives "utf-8" for charset and "1" for q.
    return rest->substr(0, rest->find(';'));
}

std::string_view firstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string_view firstWord(std::string_view text) {
    // A text that starts with whitespace gives an empty word.
    return text.substr(0, text.find_first_of(kWhitespace));
}

std::string_view leadingDigits(std::string_view text) {
    return {text.begin(), std::find_if_not(text.begin(), text.end(), isDigit)};
}

bool isWordChar(char c) {
    return kWordBytes.contains(c);
}

bool isUrlChar(char c) {
    return kUrlBytes.contains(c);
}

size_t findWholeWord(std::string_view text, std::string_view word, bool caseSensitive, bool urlMode, size_t start) {
    const ByteSet& joining = urlMode ? kUrlBytes : kWordBytes;
    // After a rejected place the search moves on by one byte. For "cat" in "concat cat", offset 3
    // is rejected because of the n before it, and 7 is accepted.
    for (size_t at = start; (at = findInCase(text, word, caseSensitive, at)) != npos; ++at) {
        const size_t end = at + word.size();
        // Looks at the real neighbour in the text, even when it lies before `start`.
        const bool joinedBefore = at > 0 && joining.contains(text[at - 1]);
        const bool joinedAfter = end < text.size() && joining.contains(text[end]);
        if (!joinedBefore && !joinedAfter) return at;
    }
    return npos;
}

bool vnMatchesWildcard(std::string_view text, std::string_view pattern, bool caseSensitive) {
    size_t star = pattern.find('*');
    if (star == npos) return caseSensitive ? text == pattern : equalsIgnoreCase(text, pattern);

    // What precedes the first star must stand at the start of the text. Matched bytes are removed
    // as the match proceeds, so pieces cannot overlap: "ab*ba" does not match "aba", as just "a"
    // is left for "ba".
    const std::string_view head = pattern.substr(0, star);
    if (!(caseSensitive ? text.starts_with(head) : beginsWithIgnoreCase(text, head))) return false;
    text.remove_prefix(head.size());
    pattern.remove_prefix(star + 1);

    // With '*' as the only wildcard, the leftmost place for each piece is always a right one.
    for (; (star = pattern.find('*')) != npos; pattern.remove_prefix(star + 1)) {
        // Adjacent stars leave an empty piece, which findInCase would report as not found.
        if (star == 0) continue;
        const size_t at = findInCase(text, pattern.substr(0, star), caseSensitive);
        if (at == npos) return false;
        text.remove_prefix(at + star);
    }
    // The last piece must end the text. For "a*b*c" and "axbybc", "ybc" is left and ends with "c".
    // After a final star the piece is empty and whatever is left matches.
    return caseSensitive ? text.ends_with(pattern) : endsWithIgnoreCase(text, pattern);
}

bool vnMatchesAnyWildcard(std::string_view text, std::span<const std::string> patterns, bool caseSensitive) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        // An empty pattern is skipped, since it would otherwise match an empty text. With no
        // patterns the result is false.
        return !pattern.empty() && vnMatchesWildcard(text, pattern, caseSensitive);
    });
}

}  // namespace vantrel
