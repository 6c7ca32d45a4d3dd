// Trimming, cutting and filtering of byte strings. Functions that take a `std::string&` work in place, and a
// `size_t` result is the number of bytes removed unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace vantrel {

/// The text without the given bytes at its ends.
std::string_view trimmed(std::string_view text, std::string_view bytes = kWhitespace);
std::string_view trimmedLeft(std::string_view text, std::string_view bytes = kWhitespace);
std::string_view trimmedRight(std::string_view text, std::string_view bytes = kWhitespace);

/// Removes whitespace at both ends.
size_t trim2(std::string& text);
size_t trimRight(std::string& text);
size_t trimTrailingCRLFs(std::string& text);
size_t trimSpacesAndTabs(std::string& text);
/// Turns every run of whitespace, also one at either end, into a single space.
size_t trimInsideSpaces(std::string& text);

/// Appends bytes as text: zero bytes at the end of the result are dropped.
void appendN(std::string& text, std::string_view bytes);
void prependZeroIfOdd(std::string& hexDigits);
/// Removes the last `count` bytes, or all when there are fewer.
void shorten(std::string& text, size_t count);
/// Overwrites the text, and whatever earlier content its memory still holds, and empties it.
void secureClear(std::string& text);

// These cut off the marker and all that follows it; false when it is absent.
bool chopAtFirstChar(std::string& text, char marker);
bool chopAtLastChar(std::string& text, char marker);
bool chopAtSubstr(std::string& text, std::string_view marker, bool keepMarker = false);

/// Removes all that stands before the first marker, and the marker when `inclusive`; false when it is absent.
bool removeUpTo(std::string& text, std::string_view marker, bool inclusive);
void removeUpToChar(std::string& text, char marker, bool inclusive);

/// Appends what stands before the first marker to `out`; `cutHere` removes that and the marker from the text.
/// Without a marker the whole text is taken and the result is false.
bool moveUpTo(std::string& text, std::string_view marker, bool cutHere, std::string& out);
/// The same for what stands after the last marker.
bool splitAtLastSubstr(std::string& text, std::string_view marker, bool cutHere, std::string& out);
/// Moves what follows the last marker to `after` and drops the marker; false, and no change, when it is absent.
bool splitAtLastChar(std::string& text, char marker, std::string& after);

size_t removeCharOccurances(std::string& text, char c);
void removeWhitespace(std::string& text);
/// Removes the bytes below 0x20 other than TAB, CR and LF.
size_t removeControlChars(std::string& text);
void dropHighBytes(std::string& text);
void keepDigitsAndSpaces(std::string& text);
void keepXmlNameChars(std::string& text);
/// For archive entry names: removes < > * ? | and turns '\' into '/'.
void cleanPathChars(std::string& text);
/// Clears the high bit of every byte and writes '0' for whatever is then no letter or digit.
void toAlphanumeric(std::string& text);
void removeBackslashEscapes(std::string& text);
/// Keeps what follows the last '/' or '\'; false when there is neither.
bool stripDirectory(std::string& path);

/// Turns every lone CR and lone LF into CRLF; returns their number.
size_t toCRLF(std::string& text);
/// Turns every CRLF into LF; returns their number.
size_t toLF(std::string& text);

}  // namespace vantrel
