// Operations on UTF-8 text that must know its characters: case, whole words, and positions in UTF-16 units (which is
// how the public types count characters). Bytes that are not UTF-8 count as one character each and are kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

std::string lowerUtf8(std::string_view text);
std::string upperUtf8(std::string_view text);

// These ignore case by the lower-case mapping; an ASCII character never equals another kind. An empty needle is
// never found.
bool equalsIgnoreCaseUtf8(std::string_view a, std::string_view b);
bool beginsWithNoCaseUtf8(std::string_view text, std::string_view prefix);
bool endsWithNoCaseUtf8(std::string_view text, std::string_view suffix);
bool containsSubstringNoCaseUtf8(std::string_view text, std::string_view needle);
size_t replaceAllNoCaseUtf8(std::string& text, std::string_view find, std::string_view replacement);

/// A word is whole when no digit, '_' or letter of ASCII or Latin-1 touches it.
bool containsWord(std::string_view text, std::string_view word, bool caseSensitive);
size_t replaceWord(std::string& text, std::string_view word, std::string_view replacement);

size_t utf16Length(std::string_view text);
/// The position of the first occurrence, in UTF-16 units.
std::optional<size_t> indexOfUtf8(std::string_view text, std::string_view needle);
// These cut the range at the end of the text. Half a surrogate pair that a cut leaves becomes U+FFFD.
std::string substringChars(std::string_view text, size_t start, size_t count = std::string_view::npos);
void removeCharsAt(std::string& text, size_t start, size_t count);
/// Removes the last `count` units.
void truncateNumChars(std::string& text, size_t count);

/// Replaces the accented letters of Latin-1 and Central Europe by their base letters.
std::string foldDiacritics(std::string_view text);
/// Joins a letter and a combining accent into the letter of Latin-1 (or U+0178) where there is one.
std::string precomposeUtf8Accents(std::string_view text);

}  // namespace vantrel
