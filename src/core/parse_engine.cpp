/*
 * Moves a cursor through a text and returns the stretches it passes as views. Forward steps go
 * through `take`, which cuts an overlong count at the end of the text, so a failed search's `npos`
 * means everything that is left. Methods that look for a marker leave the cursor alone on a miss,
 * whereas the copy-until ones run to the end.
 */
#include "core/parse_engine.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/iso2022_runs.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

}  // namespace

void ParseEngine::setString(std::string_view text) {
    text_ = text.substr(0, text.find('\0'));
    position_ = 0;
}

void ParseEngine::setPosition(size_t position) {
    // The position may equal the size but not exceed it, as `substr` throws beyond that.
    position_ = std::min(position, text_.size());
}

std::optional<int32_t> ParseEngine::captureInteger() {
    // Without digits the cursor stays where it is.
    const std::string_view digits = take(leadingDigits(rest()).size());
    if (digits.empty()) return std::nullopt;
    return intValue(digits);
}

void ParseEngine::skipChars(std::string_view set) {
    take(rest().find_first_not_of(set));
}

void ParseEngine::skipWhitespace() {
    skipChars(kWhitespace);
}

bool ParseEngine::skipToCharBefore(char c, char stop) {
    // Stops at whichever character comes first. With '=' and stop ';', "a=1;" gives true at the
    // '=', and "a;b=1" gives false at the ';'. Reaching the end without either counts as true.
    seekAndCopyUntilAnyOf(std::string{c, stop});
    return atEnd() || currentChar() == c;
}

bool ParseEngine::seekToNoCase(std::string_view marker) {
    // Ignores case and stops in front of the marker, while `seekPast` matches exactly and stops
    // behind it.
    const size_t at = indexOfNoCase(rest(), marker);
    if (at != npos) take(at);
    return at != npos;
}

bool ParseEngine::seekPast(std::string_view marker) {
    const size_t at = rest().find(marker);
    if (at != npos) take(at + marker.size());
    return at != npos;
}

std::optional<std::string_view> ParseEngine::seekAndCopy(std::string_view marker) {
    const size_t at = indexOfNoCase(rest(), marker);
    if (at == npos) return std::nullopt;
    // The copy includes the marker.
    return take(at + marker.size());
}

std::string_view ParseEngine::seekAndCopyUntilChar(char c) {
    return take(rest().find(c));
}

std::string_view ParseEngine::seekAndCopyUntilAnyOf(std::string_view set) {
    // An empty set takes nothing; searching for it would yield `npos` and consume the rest.
    return take(set.empty() ? 0 : rest().find_first_of(set));
}

std::string_view ParseEngine::seekAndCopyUntilAnyOfUnescaped(std::string_view set) {
    const std::string_view text = rest();
    // A match directly behind a backslash is passed over: for ';', the text `a\;b;c` yields
    // `a\;b`, with the backslash kept.
    size_t at = text.find_first_of(set);
    while (at != npos && at > 0 && text[at - 1] == '\\') at = text.find_first_of(set, at + 1);
    return take(at);
}

std::string_view ParseEngine::seekAndCopyUntilCharUnescaped(char c) {
    return take(findDelimiter(rest(), c, {.escapes = true}));
}

std::string_view ParseEngine::seekAndCopyUntilUnquotedChar(char c) {
    const std::string_view text = rest();
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == c) return take(at);
        // Jumps to the closing quote, and the loop then steps past it, so `"a;b";c` yields
        // `"a;b"`. An unclosed quote gives `npos`, which has to leave the loop before the
        // increment wraps it to 0.
        if (isQuote(text[at])) at = text.find(text[at], at + 1);
        if (at == npos) break;
    }
    // With no match outside quotes, quoting is ignored and the first `c` counts: `"a;b` yields
    // `"a`.
    return seekAndCopyUntilChar(c);
}

std::string_view ParseEngine::seekAndCopyUntilUnquotedCharJis(char c) {
    const std::string_view text = rest();
    char openQuote = '\0';
    bool inTwoByteRun = false;
    bool justClosed = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char byte = text[at];
        if (byte == c && !openQuote) return take(at);
        if (text.substr(at).starts_with(kIso2022RunStart)) inTwoByteRun = true;
        if (text.substr(at).starts_with(kIso2022RunEnd)) inTwoByteRun = justClosed = false;
        // Inside a two-byte run a byte that looks like a quote is half of a character, so it must
        // not change the quote state.
        if (inTwoByteRun) continue;

        const bool closes = byte == openQuote;
        if (closes) {
            // A quote right behind a closing one does not open a new part. In `"a"";b` the third
            // quote is ignored, so the search stops at the ';'.
            openQuote = '\0';
        } else if (isQuote(byte) && !openQuote && !justClosed) {
            openQuote = byte;
        }
        justClosed = closes;
    }
    return seekAndCopyUntilChar(c);
}

bool ParseEngine::seekAndCopyBalanced(char open, char close, size_t depth, std::string& out) {
    const size_t start = position_;
    // `depth` is the number of brackets already open. Starting at 1, "a(b)c) d" appends "a(b)c)"
    // and leaves the cursor behind it. If the text ends first, what was read is still appended and
    // the result is false.
    while (depth > 0 && !atEnd()) {
        const char c = nextChar();
        if (c == close) {
            --depth;
        } else if (c == open) {
            ++depth;
        }
    }
    out.append(text_, start, position_ - start);
    return depth == 0;
}

std::string_view ParseEngine::take(size_t count) {
    const std::string_view taken = text_.substr(position_, count);
    position_ += taken.size();
    return taken;
}

}  // namespace vantrel
