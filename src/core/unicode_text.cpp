#include "core/unicode_text.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/case_mapping.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kReplacementUtf8 = "\uFFFD";

template <typename Mapping>
std::string mapCharacters(std::string_view text, Mapping mapping) {
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (const auto c = decodeUtf8(text, at)) {
            appendUtf8(result, mapping(*c));
        } else {
            result += text[at - 1];
        }
    }
    return result;
}

// What a case-insensitive comparison sees of the next character.
char32_t nextFolded(std::string_view text, size_t& position) {
    const char lead = text[position];
    if (isAscii(lead)) return static_cast<char32_t>(toLowerAscii(text[position++]));
    const auto c = decodeUtf8(text, position);
    if (!c) return kMaxCodePoint + static_cast<uint8_t>(lead);
    const char32_t lower = unicodeToLower(*c);
    return lower < 0x80 ? *c : lower;
}

// Where the text that equals `needle` from `start` on ends, or npos. The two cases of a letter can differ in length.
size_t matchEndNoCase(std::string_view text, size_t start, std::string_view needle) {
    for (size_t at = 0; at < needle.size();) {
        if (start == text.size() || nextFolded(text, start) != nextFolded(needle, at)) return npos;
    }
    return start;
}

struct Match {
    size_t start;
    size_t end;
};

std::optional<Match> findNoCase(std::string_view text, std::string_view needle, size_t start = 0) {
    if (needle.empty()) return std::nullopt;
    size_t firstLength = 0;
    const char32_t first = nextFolded(needle, firstLength);
    for (size_t at = start; at < text.size(); start = at) {
        if (nextFolded(text, at) != first) continue;
        const size_t end = matchEndNoCase(text, at, needle.substr(firstLength));
        if (end != npos) return Match{start, end};
    }
    return std::nullopt;
}

size_t previousCharStart(std::string_view text, size_t position) {
    do {
        --position;
    } while (position > 0 && isUtf8Continuation(text[position]));
    return position;
}

bool isWordCharAt(std::string_view text, size_t position) {
    if (position == text.size()) return false;
    const char32_t c = nextCodePoint(text, position);
    return c <= 0xFF && isWordChar(static_cast<char>(c));
}

bool isWhole(std::string_view text, Match match) {
    return !isWordCharAt(text, match.end) &&
           (match.start == 0 || !isWordCharAt(text, previousCharStart(text, match.start)));
}

size_t findWord(std::string_view text, std::string_view word, size_t start) {
    for (size_t at = start; (at = findMarker(text, word, at)) != npos; ++at) {
        if (isWhole(text, {at, at + word.size()})) return at;
    }
    return npos;
}

// A position in UTF-16 units as byte offsets. They differ when it lies inside a surrogate pair, and then enclose it.
struct Cut {
    size_t before;
    size_t after;

    bool splitsPair() const { return before != after; }
};

Cut cutAt(std::string_view text, size_t units) {
    size_t at = asciiPrefixLength(text.substr(0, units));
    for (units -= at; units > 0 && at < text.size(); --units) {
        const size_t start = at;
        if (nextCodePoint(text, at) > kMaxUtf16Unit && --units == 0) return {start, at};
    }
    return {at, at};
}

size_t rangeEnd(size_t start, size_t count) {
    return start + std::min(count, npos - start);
}

char32_t withoutDiacritic(char32_t c) {
    constexpr std::u32string_view kAccented =
        U"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØ×ÙÚÛÜÝàáâãäåçèéêëìíîïðñòóôõöø÷ùúûüý"
        U"ĂăĆČćčĎĐďđĘĚęěĹĺŃŇńňőŔŘŕřŢţŮŰůűỆả";
    constexpr std::u32string_view kPlain =
        U"AAAAAACEEEEIIIIDNOOOOOOxUUUUYaaaaaaceeeeiiiidnoooooo-uuuuy"
        U"AaCCccDDddEEeeLlNNnnoRRrrTtUUuuEa";
    static_assert(kAccented.size() == kPlain.size());
    const size_t index = c < kAccented.front() ? npos : kAccented.find(c);
    return index == npos ? c : kPlain[index];
}

std::optional<char32_t> composed(char base, std::string_view following) {
    struct Accent {
        std::string_view mark;
        std::string_view bases;
        std::u32string_view letters;
    };
    static constexpr Accent kAccents[] = {
        {"\u0300", "aeiouAEIOU", U"àèìòùÀÈÌÒÙ"},
        {"\u0301", "aeiouyAEIOUY", U"áéíóúýÁÉÍÓÚÝ"},
        {"\u0302", "aeiouAEIOU", U"âêîôûÂÊÎÔÛ"},
        {"\u0303", "anoANO", U"ãñõÃÑÕ"},
        {"\u0308", "aeiouyAEIOUY", U"äëïöüÿÄËÏÖÜŸ"},
        {"\u030A", "aA", U"åÅ"},
        {"\u0326", "cC", U"çÇ"},
    };
    if (following.empty() || isAscii(following.front())) return std::nullopt;
    for (const Accent& accent : kAccents) {
        const size_t index = following.starts_with(accent.mark) ? accent.bases.find(base) : npos;
        if (index != npos) return accent.letters[index];
    }
    return std::nullopt;
}

}  // namespace

std::string lowerUtf8(std::string_view text) {
    return is7bit(text) ? lowerAscii(text) : mapCharacters(text, unicodeToLower);
}

std::string upperUtf8(std::string_view text) {
    return is7bit(text) ? upperAscii(text) : mapCharacters(text, unicodeToUpper);
}

bool equalsIgnoreCaseUtf8(std::string_view a, std::string_view b) {
    return matchEndNoCase(a, 0, b) == a.size();
}

bool beginsWithNoCaseUtf8(std::string_view text, std::string_view prefix) {
    return matchEndNoCase(text, 0, prefix) != npos;
}

bool endsWithNoCaseUtf8(std::string_view text, std::string_view suffix) {
    size_t start = text.size();
    for (size_t at = suffix.size(); at > 0 && start > 0; at = previousCharStart(suffix, at)) {
        start = previousCharStart(text, start);
    }
    return equalsIgnoreCaseUtf8(text.substr(start), suffix);
}

bool containsSubstringNoCaseUtf8(std::string_view text, std::string_view needle) {
    return is7bit(needle) ? containsSubstringNoCase(text, needle) : findNoCase(text, needle).has_value();
}

size_t replaceAllNoCaseUtf8(std::string& text, std::string_view find, std::string_view replacement) {
    if (is7bit(find)) return replaceAllOccurancesNoCase(text, find, replacement);
    std::string result;
    size_t copied = 0;
    size_t count = 0;
    while (const auto match = findNoCase(text, find, copied)) {
        result.append(text, copied, match->start - copied).append(replacement);
        copied = match->end;
        ++count;
    }
    if (count != 0) text = std::move(result.append(text, copied));
    return count;
}

bool containsWord(std::string_view text, std::string_view word, bool caseSensitive) {
    if (caseSensitive) return findWord(text, word, 0) != npos;
    for (auto match = findNoCase(text, word); match; match = findNoCase(text, word, match->start + 1)) {
        if (isWhole(text, *match)) return true;
    }
    return false;
}

size_t replaceWord(std::string& text, std::string_view word, std::string_view replacement) {
    return replaceEachFound(text, word.size(), replacement, [&](size_t from) { return findWord(text, word, from); });
}

size_t utf16Length(std::string_view text) {
    size_t at = asciiPrefixLength(text);
    size_t units = at;
    while (at < text.size()) units += nextCodePoint(text, at) > kMaxUtf16Unit ? 2 : 1;
    return units;
}

std::optional<size_t> indexOfUtf8(std::string_view text, std::string_view needle) {
    const size_t at = text.find(needle);
    if (at == npos) return std::nullopt;
    return utf16Length(text.substr(0, at));
}

std::string substringChars(std::string_view text, size_t start, size_t count) {
    std::string result;
    if (count == 0) return result;
    const Cut from = cutAt(text, start);
    const Cut to = cutAt(text, rangeEnd(start, count));
    if (from.splitsPair()) result += kReplacementUtf8;
    result.append(text, from.after, to.before - from.after);
    if (to.splitsPair()) result += kReplacementUtf8;
    return result;
}

void removeCharsAt(std::string& text, size_t start, size_t count) {
    if (count == 0) return;
    const Cut from = cutAt(text, start);
    const Cut to = cutAt(text, rangeEnd(start, count));
    std::string halves;
    if (from.splitsPair()) halves += kReplacementUtf8;
    if (to.splitsPair()) halves += kReplacementUtf8;
    text.replace(from.before, to.after - from.before, halves);
}

void truncateNumChars(std::string& text, size_t count) {
    // No unit takes more than three bytes, so only the end of the text has to be measured.
    size_t tailStart = count < text.size() / 3 ? text.size() - 3 * count : 0;
    if (tailStart > 0) tailStart = previousCharStart(text, tailStart);
    std::string tail = text.substr(tailStart);
    const size_t length = utf16Length(tail);
    removeCharsAt(tail, length - std::min(count, length), count);
    text.replace(tailStart, npos, tail);
}

std::string foldDiacritics(std::string_view text) {
    return mapCharacters(text, withoutDiacritic);
}

std::string precomposeUtf8Accents(std::string_view text) {
    constexpr size_t kMarkLength = 2;
    std::string result;
    for (size_t at = 0; at < text.size(); ++at) {
        if (const auto letter = composed(text[at], text.substr(at + 1))) {
            appendUtf8(result, *letter);
            at += kMarkLength;
        } else {
            result += text[at];
        }
    }
    return result;
}

}  // namespace vantrel
