#include "core/string_split.h"

#include <algorithm>

#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr Quoting kQuotesAndEscapes{.quotes = true, .escapes = true};

template <typename Predicate>
size_t findUnquoted(std::string_view text, size_t start, Quoting quoting, Predicate isDelimiter) {
    bool inQuotes = false;
    for (size_t at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\' && quoting.escapes) {
            ++at;
        } else if (c == '"' && quoting.quotes) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && isDelimiter(c)) {
            return at;
        }
    }
    return npos;
}

template <typename Delimiter>
std::vector<std::string_view> splitAt(std::string_view text, const Delimiter& delimiter, Quoting quoting,
                                      size_t maxParts) {
    std::vector<std::string_view> pieces;
    if (text.empty()) return pieces;
    for (size_t end; (end = findDelimiter(text, delimiter, quoting)) != npos;) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (pieces.size() + 1 == maxParts) break;
    }
    pieces.push_back(text);
    return pieces;
}

}  // namespace

size_t findDelimiter(std::string_view text, char delimiter, Quoting quoting, size_t start) {
    if (!quoting.quotes && !quoting.escapes) return text.find(delimiter, start);
    return findUnquoted(text, start, quoting, [=](char c) { return c == delimiter; });
}

size_t findDelimiter(std::string_view text, const ByteSet& delimiters, Quoting quoting, size_t start) {
    return findUnquoted(text, start, quoting, [&](char c) { return delimiters.contains(c); });
}

std::vector<std::string_view> split(std::string_view text, char delimiter, Quoting quoting) {
    return splitAt(text, delimiter, quoting, 0);
}

std::vector<std::string_view> splitAndTrim(std::string_view text, char delimiter, Quoting quoting) {
    auto pieces = split(text, delimiter, quoting);
    for (std::string_view& piece : pieces) piece = trimmed(piece);
    return pieces;
}

std::vector<std::string_view> splitMax(std::string_view text, size_t maxParts, char delimiter, Quoting quoting) {
    return splitAt(text, delimiter, quoting, maxParts);
}

std::vector<std::string_view> splitOnAnyOf(std::string_view text, std::string_view delimiters, Quoting quoting) {
    return splitAt(text, ByteSet(delimiters), quoting, 0);
}

std::vector<std::string_view> splitOnString(std::string_view text, std::string_view delimiter, size_t maxParts) {
    std::vector<std::string_view> pieces;
    for (size_t start = 0; start < text.size() && (maxParts == 0 || pieces.size() < maxParts);) {
        const size_t end = std::min(findMarker(text, delimiter, start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + delimiter.size();
    }
    return pieces;
}

std::vector<std::string_view> splitIntoLines(std::string_view text, Quoting quoting) {
    static constexpr ByteSet kLineEnds("\r\n");
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    for (size_t end; (end = findDelimiter(text, kLineEnds, quoting)) != npos;) {
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + (text.substr(end).starts_with("\r\n") ? 2 : 1));
    }
    lines.push_back(text);
    return lines;
}

std::vector<std::string_view> tokenize(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> tokens;
    if (text.empty()) return tokens;
    const ByteSet separators = ByteSet(delimiters).with(kWhitespace);
    for (size_t end; (end = findDelimiter(text, separators, kQuotesAndEscapes)) != npos; text.remove_prefix(end + 1)) {
        if (end > 0) tokens.push_back(text.substr(0, end));
        if (!isWhitespace(text[end])) tokens.push_back(text.substr(end, 1));
    }
    tokens.push_back(text);
    return tokens;
}

size_t countTokens(std::string_view text, std::string_view delimiters) {
    auto pieces = splitAt(text, ByteSet(delimiters).with(kWhitespace), kQuotesAndEscapes, 0);
    std::erase(pieces, "");
    return pieces.size();
}

std::optional<std::pair<std::string_view, std::string_view>> splitAtChar(std::string_view text, char c) {
    const size_t at = text.find(c);
    if (at == npos) return std::nullopt;
    return std::pair(text.substr(0, at), text.substr(at + 1));
}

std::pair<std::string_view, std::string_view> splitAtEquals(std::string_view text, bool stripQuotes) {
    const auto halves = splitAtChar(text, '=');
    if (!halves) return {trimmed(text), ""};
    std::string_view value = trimmed(halves->second);
    if (stripQuotes && value.starts_with('"')) value = trimmed(value.substr(1));
    if (stripQuotes && value.ends_with('"')) value.remove_suffix(1);
    return {trimmed(halves->first), value};
}

std::vector<std::string> toStrings(std::span<const std::string_view> pieces) {
    return {pieces.begin(), pieces.end()};
}

std::string join(std::span<const std::string> pieces, std::string_view separator) {
    std::string result;
    for (const std::string& piece : pieces) {
        if (&piece != pieces.data()) result += separator;
        result += piece;
    }
    return result;
}

}  // namespace vantrel
