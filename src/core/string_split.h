// Cutting a text into pieces. The pieces are views of the text, so it must outlive them; quotes and backslashes stay
// in them. An empty text has no pieces.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_set.h"

namespace vantrel {

/// What can keep a delimiter from splitting.
struct Quoting {
    bool quotes = false;   ///< standing between double quotes
    bool escapes = false;  ///< following a backslash
};

/// The first delimiter at or after `start` (which is outside quotes) that is not quoted or escaped, or npos.
size_t findDelimiter(std::string_view text, char delimiter, Quoting quoting, size_t start = 0);
size_t findDelimiter(std::string_view text, const ByteSet& delimiters, Quoting quoting, size_t start = 0);

/// Empty pieces are kept: "a,,b," has four.
std::vector<std::string_view> split(std::string_view text, char delimiter, Quoting quoting = {});
std::vector<std::string_view> splitAndTrim(std::string_view text, char delimiter, Quoting quoting = {});
/// The last of `maxParts` pieces is the rest of the text; 0 and 1 set no limit.
std::vector<std::string_view> splitMax(std::string_view text, size_t maxParts, char delimiter, Quoting quoting = {});
std::vector<std::string_view> splitOnAnyOf(std::string_view text, std::string_view delimiters, Quoting quoting = {});
/// Leaves out empty pieces, and drops what follows the first `maxParts` (0 sets no limit).
std::vector<std::string_view> splitOnString(std::string_view text, std::string_view delimiter, size_t maxParts = 0);
/// Splits at CR, LF and CRLF. A final line end gives a final empty line.
std::vector<std::string_view> splitIntoLines(std::string_view text, Quoting quoting = {});

/// Splits at whitespace and makes each of `delimiters` a piece of its own, honouring quotes and escapes. Only the last
/// piece can be empty.
std::vector<std::string_view> tokenize(std::string_view text, std::string_view delimiters);
/// The number of non-empty runs between whitespace and `delimiters`, honouring quotes and escapes.
size_t countTokens(std::string_view text, std::string_view delimiters);

/// What stands before and after the first `c`.
std::optional<std::pair<std::string_view, std::string_view>> splitAtChar(std::string_view text, char c);
/// The trimmed name and value of "name = value"; the value is empty without an '='.
std::pair<std::string_view, std::string_view> splitAtEquals(std::string_view text, bool stripQuotes);

std::vector<std::string> toStrings(std::span<const std::string_view> pieces);
std::string join(std::span<const std::string> pieces, std::string_view separator);

}  // namespace vantrel
