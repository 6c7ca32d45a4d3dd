/*
 * Edits byte strings in place, mostly by finding a position or view first and then cutting the
 * string to it. The trimming functions compute a view of the part to keep and hand it to keepOnly,
 * while the chopping ones pass a search result, npos included, to chopAt. The filters erase by a
 * test on single bytes, and line-end conversion builds a second string that replaces the text when
 * something was converted. No state is kept between calls.
 */
#include "core/string_edit.h"

#include <algorithm>

#include "core/byte_set.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

// Reduces the text to `part`, which is a view of it.
size_t keepOnly(std::string& text, std::string_view part) {
    const size_t removed = text.size() - part.size();
    // The offset must be taken while `part` still points into the unchanged text. Cutting the tail
    // before the front keeps `start` valid: for "  ab " and the part "ab", resize(4) leaves "
    // ab", erase(0, 2) leaves "ab", and the result is 3.
    const auto start = static_cast<size_t>(part.data() - text.data());
    text.resize(start + part.size());
    text.erase(0, start);
    return removed;
}

bool chopAt(std::string& text, size_t at) {
    if (at == npos) return false;
    text.resize(at);
    return true;
}

}  // namespace

std::string_view trimmedLeft(std::string_view text, std::string_view bytes) {
    // When the text holds nothing but `bytes` the search gives npos, for which substr would throw.
    // The clamp yields an empty view at the end of the text instead, a position keepOnly can still
    // measure.
    return text.substr(std::min(text.find_first_not_of(bytes), text.size()));
}

std::string_view trimmedRight(std::string_view text, std::string_view bytes) {
    const size_t last = text.find_last_not_of(bytes);
    return text.substr(0, last == npos ? 0 : last + 1);
}

std::string_view trimmed(std::string_view text, std::string_view bytes) {
    return trimmedRight(trimmedLeft(text, bytes), bytes);
}

size_t trim2(std::string& text) {
    return keepOnly(text, trimmed(text));
}

size_t trimRight(std::string& text) {
    return keepOnly(text, trimmedRight(text));
}

size_t trimTrailingCRLFs(std::string& text) {
    return keepOnly(text, trimmedRight(text, "\r\n"));
}

size_t trimSpacesAndTabs(std::string& text) {
    return keepOnly(text, trimmed(text, " \t"));
}

// Whitespace is first mapped to plain spaces so that mixed runs compare equal: "a\t\n b" becomes
// "a", three spaces, "b", then "a b", and 2 is returned.
size_t trimInsideSpaces(std::string& text) {
    const size_t oldSize = text.size();
    std::replace_if(text.begin(), text.end(), isWhitespace, ' ');
    const auto bothSpaces = [](char a, char b) { return a == ' ' && b == ' '; };
    text.erase(std::unique(text.begin(), text.end(), bothSpaces), text.end());
    return oldSize - text.size();
}

void appendN(std::string& text, std::string_view bytes) {
    // With nothing to append, zero bytes already at the end of the text stay. Otherwise the loop
    // below may reach back into them, as when `bytes` is all zeros.
    if (bytes.empty()) return;
    text += bytes;
    while (text.ends_with('\0')) text.pop_back();
}

void prependZeroIfOdd(std::string& hexDigits) {
    if (hexDigits.size() % 2 != 0) hexDigits.insert(hexDigits.begin(), '0');
}

void shorten(std::string& text, size_t count) {
    text.resize(text.size() - std::min(count, text.size()));
}

void secureClear(std::string& text) {
    // Growing to the capacity brings the unused tail within size(), so the wipe also covers what
    // longer earlier content left there. It stays within the current allocation, so no unwiped old
    // buffer is left behind.
    text.resize(text.capacity());
    secureWipe(text.data(), text.size());
    text.clear();
}

bool chopAtFirstChar(std::string& text, char marker) {
    return chopAt(text, text.find(marker));
}

bool chopAtLastChar(std::string& text, char marker) {
    return chopAt(text, text.rfind(marker));
}

bool chopAtSubstr(std::string& text, std::string_view marker, bool keepMarker) {
    const size_t at = findMarker(text, marker);
    return at != npos && chopAt(text, keepMarker ? at + marker.size() : at);
}

bool removeUpTo(std::string& text, std::string_view marker, bool inclusive) {
    const size_t at = findMarker(text, marker);
    if (at == npos) return false;
    text.erase(0, inclusive ? at + marker.size() : at);
    return true;
}

void removeUpToChar(std::string& text, char marker, bool inclusive) {
    removeUpTo(text, {&marker, 1}, inclusive);
}

bool moveUpTo(std::string& text, std::string_view marker, bool cutHere, std::string& out) {
    // One string as both source and target is refused, as it would be appended to itself and then
    // cut.
    if (&out == &text) return false;
    const size_t at = findMarker(text, marker);
    // Without a marker `at` is npos, which append reads as "up to the end", so the whole text is
    // copied; the erase below treats npos alike.
    out.append(text, 0, at);
    if (cutHere) text.erase(0, at == npos ? npos : at + marker.size());
    return at != npos;
}

bool splitAtLastSubstr(std::string& text, std::string_view marker, bool cutHere, std::string& out) {
    if (&out == &text) return false;
    const size_t at = findLastMarker(text, marker);
    // For "a.b.c" and the marker ".", "c" is appended and `cutHere` leaves "a.b".
    out.append(text, at == npos ? 0 : at + marker.size());
    if (cutHere) text.resize(at == npos ? 0 : at);
    return at != npos;
}

bool splitAtLastChar(std::string& text, char marker, std::string& after) {
    const size_t at = text.rfind(marker);
    // The tail has to be copied before chopAt drops it. With npos chopAt changes nothing and
    // supplies the false result.
    if (at != npos) after.append(text, at + 1);
    return chopAt(text, at);
}

size_t removeCharOccurances(std::string& text, char c) {
    return std::erase(text, c);
}

void removeWhitespace(std::string& text) {
    std::erase_if(text, isWhitespace);
}

size_t removeControlChars(std::string& text) {
    // Where char is signed, bytes from 0x80 up are negative and so less than ' '; the isAscii test
    // keeps them from being removed.
    return std::erase_if(text, [](char c) { return isAscii(c) && c < ' ' && !isWhitespace(c); });
}

void dropHighBytes(std::string& text) {
    std::erase_if(text, [](char c) { return !isAscii(c); });
}

void keepDigitsAndSpaces(std::string& text) {
    std::erase_if(text, [](char c) { return !isDigit(c) && c != ' '; });
}

void keepXmlNameChars(std::string& text) {
    // Keeping 0x80 to 0xFF lets multi-byte UTF-8 characters survive whole.
    static constexpr ByteSet kNameBytes = ByteSet::alphanumeric().with(".-_:!").withRange(0x80, 0xFF);
    std::erase_if(text, [](char c) { return !kNameBytes.contains(c); });
}

void cleanPathChars(std::string& text) {
    static constexpr ByteSet kForbidden("><*?|");
    std::erase_if(text, [](char c) { return kForbidden.contains(c); });
    replaceChar(text, '\\', '/');
}

void toAlphanumeric(std::string& text) {
    for (char& c : text) {
        // The byte 0xC1 becomes 0x41, 'A', while 0xA0 becomes a space and is then written as '0'.
        // The length never changes.
        const auto ascii = static_cast<char>(c & 0x7F);
        c = isAlnum(ascii) ? ascii : '0';
    }
}

void removeBackslashEscapes(std::string& text) {
    size_t kept = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        // Steps over the backslash so that the byte after it is copied as it is, even another
        // backslash. A lone backslash at the very end is dropped.
        if (text[at] == '\\' && ++at == text.size()) break;
        text[kept++] = text[at];
    }
    text.resize(kept);
}

bool stripDirectory(std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator == npos) return false;
    // A path that ends in a separator becomes empty, and the result is still true.
    path.erase(0, separator + 1);
    return true;
}

size_t toCRLF(std::string& text) {
    static constexpr ByteSet kLineEnds("\r\n");
    const std::string_view source = text;
    std::string result;
    size_t copied = 0;
    size_t count = 0;
    for (size_t at = kLineEnds.findIn(source); at < source.size(); at = kLineEnds.findIn(source, at + 1)) {
        // A complete pair is stepped over and stays in the pending run that starts at `copied`. In
        // "\n\r" the order is wrong for a pair, so each byte becomes its own CRLF and the count is
        // 2.
        if (source.substr(at).starts_with("\r\n")) {
            ++at;
            continue;
        }
        if (count++ == 0) result.reserve(source.size() + source.size() / 16);
        result.append(source, copied, at - copied).append("\r\n");
        copied = at + 1;
    }
    // `source` views the text, so the text must stay unchanged until the last run has been
    // appended.
    if (count != 0) text = std::move(result.append(source, copied));
    return count;
}

size_t toLF(std::string& text) {
    return replaceAllOccurances(text, "\r\n", "\n");
}

}  // namespace vantrel
