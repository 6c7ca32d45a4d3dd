// UTF-8, UTF-16 and UTF-32. The conversions never fail: whatever is ill-formed becomes U+FFFD.
#pragma once

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr char32_t kMaxUtf16Unit = 0xFFFF;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

constexpr bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool isSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
constexpr char32_t joinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
constexpr bool isUtf8Continuation(char c) {
    return (c & 0xC0) == 0x80;
}

constexpr std::string_view withoutUtf8Bom(std::string_view text) {
    return text.starts_with(kUtf8Bom) ? text.substr(kUtf8Bom.size()) : text;
}

/// Appends one character; a surrogate or a value above U+10FFFF becomes U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);
void appendUtf16(std::u16string& out, char32_t codePoint);

/// Reads the character at `position`, which must be inside the text, and moves past it. An ill-formed sequence gives
/// nothing and moves past one byte.
std::optional<char32_t> decodeUtf8(std::string_view text, size_t& position);
inline char32_t nextCodePoint(std::string_view text, size_t& position) {
    return decodeUtf8(text, position).value_or(kReplacementChar);
}
char32_t nextCodePoint(std::u16string_view units, size_t& position);

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view units);
std::u32string utf8ToUtf32(std::string_view text);
std::string utf32ToUtf8(std::u32string_view codePoints);

/// UTF-16 as bytes. No byte-order mark is written or looked for, and an odd last byte is ignored.
void appendUtf16Bytes(DataBuffer& out, std::string_view utf8, std::endian order);
std::string utf16BytesToUtf8(ByteView bytes, std::endian order);

/// The strict test of RFC 3629, over the whole text.
bool isWellFormedUtf8(std::string_view text);

/// The lenient test for guessing a charset: lead and continuation bytes must fit together in the first `maxCheck`
/// bytes. Overlong forms and encoded surrogates pass.
bool vnIsValidUtf8(std::string_view text, size_t maxCheck = 128 * 1024);
/// The length that a lead byte announces, 1 to 6; 1 for ASCII and continuation bytes.
size_t utf8SequenceLength(char lead);
/// Whether these 1 to 4 bytes are a legal sequence. Encoded surrogates pass.
bool vnIsLegalUtf8Sequence(std::string_view sequence);
/// How many bytes to skip at the start of `text`: one when the sequence is illegal, else all that there is of it.
size_t vnUtf8SkipLength(std::string_view text);

}  // namespace vantrel
