// A forward-only cursor over a text, for hand-written parsers of headers, markup and protocol replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// It scans a view, so the text must outlive it, and a zero byte ends the text. The seekAndCopyUntil operations return
/// what they pass over and leave the stop byte current; without a stop they take the rest of the text.
class ParseEngine {
public:
    explicit ParseEngine(std::string_view text = {}) { setString(text); }

    /// Starts again on another text.
    void setString(std::string_view text);

    size_t position() const { return position_; }
    void setPosition(size_t position);
    std::string_view rest() const { return text_.substr(position_); }
    bool atEnd() const { return position_ == text_.size(); }

    // These give 0 at the end.
    char currentChar() const { return atEnd() ? '\0' : text_[position_]; }
    char nextChar() { return atEnd() ? '\0' : text_[position_++]; }

    /// A run of digits, with no sign.
    std::optional<int32_t> captureInteger();

    void skipChars(std::string_view set);
    void skipWhitespace();
    void skipUntilChar(char c) { seekAndCopyUntilChar(c); }
    /// Moves to `c` or the end; false, with `stop` current, when that comes first.
    bool skipToCharBefore(char c, char stop);

    // These do not move when the marker is absent.
    bool seekToNoCase(std::string_view marker);
    bool seekPastNoCase(std::string_view marker) { return seekAndCopy(marker).has_value(); }
    bool seekPast(std::string_view marker);

    /// Everything through the marker, which is sought in any case; nothing, and no move, when it is absent.
    std::optional<std::string_view> seekAndCopy(std::string_view marker);

    std::string_view seekAndCopyUntilChar(char c);
    /// An empty set takes nothing.
    std::string_view seekAndCopyUntilAnyOf(std::string_view set);
    /// A byte of the set that follows a backslash does not stop it.
    std::string_view seekAndCopyUntilAnyOfUnescaped(std::string_view set);
    /// A backslash and the byte after it are passed over together.
    std::string_view seekAndCopyUntilCharUnescaped(char c);
    /// Passes over single- and double-quoted sections, unless that finds no `c` at all.
    std::string_view seekAndCopyUntilUnquotedChar(char c);
    /// The same for text that may hold ISO-2022-JP runs, inside which quote bytes mean nothing.
    std::string_view seekAndCopyUntilUnquotedCharJis(char c);

    /// Appends everything through the `close` that brings `depth` to 0; false when the text ends first.
    bool seekAndCopyBalanced(char open, char close, size_t depth, std::string& out);

private:
    /// Passes over `count` bytes, or all that are left.
    std::string_view take(size_t count);

    std::string_view text_;
    size_t position_ = 0;
};

}  // namespace vantrel
