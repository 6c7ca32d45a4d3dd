#include "core/utf.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/data_buffer.h"

namespace vantrel {
namespace {

constexpr size_t kMaxSequenceLength = 4;

constexpr bool isScalarValue(char32_t value) {
    return value <= kMaxCodePoint && !isSurrogate(value);
}

// The value of the multi-byte sequence that starts `text`. It may be a surrogate.
std::optional<char32_t> decodeSequence(std::string_view text, size_t length) {
    constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length < 2 || length > kMaxSequenceLength || length > text.size()) return std::nullopt;
    char32_t value = static_cast<uint8_t>(text[0]) & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!isUtf8Continuation(text[i])) return std::nullopt;
        value = value << 6 | (static_cast<uint8_t>(text[i]) & 0x3Fu);
    }
    if (value < kSmallestOfLength[length] || value > kMaxCodePoint) return std::nullopt;
    return value;
}

char16_t* writeUtf16(char16_t* out, char32_t codePoint) {
    if (codePoint > kMaxUtf16Unit) {
        *out++ = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        codePoint = 0xDC00 + (codePoint & 0x3FF);
    }
    *out++ = static_cast<char16_t>(codePoint);
    return out;
}

}  // namespace

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) return out.push_back(static_cast<char>(codePoint));
    if (!isScalarValue(codePoint)) codePoint = kReplacementChar;
    constexpr char32_t kLeadMarks[] = {0, 0xC0, 0xE0, 0xF0};
    int trailing = 1 + (codePoint >= 0x800) + (codePoint > kMaxUtf16Unit);
    out += static_cast<char>(kLeadMarks[trailing] | codePoint >> (6 * trailing));
    while (trailing-- > 0) out += static_cast<char>(0x80 | (codePoint >> (6 * trailing) & 0x3F));
}

void appendUtf16(std::u16string& out, char32_t codePoint) {
    char16_t units[2];
    out.append(units, writeUtf16(units, isScalarValue(codePoint) ? codePoint : kReplacementChar));
}

std::optional<char32_t> decodeUtf8(std::string_view text, size_t& position) {
    const size_t start = position++;
    if (isAscii(text[start])) return static_cast<char32_t>(text[start]);
    const size_t length = utf8SequenceLength(text[start]);
    const auto value = decodeSequence(text.substr(start), length);
    if (!value || isSurrogate(*value)) return std::nullopt;
    position = start + length;
    return value;
}

char32_t nextCodePoint(std::u16string_view units, size_t& position) {
    const char32_t unit = units[position++];
    if (!isSurrogate(unit)) return unit;
    const bool paired = isHighSurrogate(unit) && position < units.size() && isLowSurrogate(units[position]);
    return paired ? joinSurrogates(unit, units[position++]) : kReplacementChar;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string units(text.size(), u'\0');
    char16_t* next = units.data();
    for (size_t at = 0; at < text.size();) {
        if (isAscii(text[at])) {
            *next++ = static_cast<char16_t>(text[at++]);
        } else {
            next = writeUtf16(next, nextCodePoint(text, at));
        }
    }
    units.resize(static_cast<size_t>(next - units.data()));
    return units;
}

std::string utf16ToUtf8(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (size_t at = 0; at < units.size();) appendUtf8(text, nextCodePoint(units, at));
    return text;
}

std::u32string utf8ToUtf32(std::string_view text) {
    std::u32string codePoints;
    for (size_t at = 0; at < text.size();) codePoints += nextCodePoint(text, at);
    return codePoints;
}

std::string utf32ToUtf8(std::u32string_view codePoints) {
    std::string text;
    text.reserve(codePoints.size());
    for (const char32_t codePoint : codePoints) appendUtf8(text, codePoint);
    return text;
}

void appendUtf16Bytes(DataBuffer& out, std::string_view utf8, std::endian order) {
    // Character by character, so that a password leaves no copy outside `out`.
    const size_t lowByte = order == std::endian::little ? 0 : 1;
    const MutableByteView room = out.extend(2 * utf8.size());
    size_t written = 0;
    for (size_t at = 0; at < utf8.size();) {
        char16_t units[2];
        for (const char16_t unit : std::u16string_view(units, writeUtf16(units, nextCodePoint(utf8, at)))) {
            room[written + lowByte] = static_cast<uint8_t>(unit);
            room[written + 1 - lowByte] = static_cast<uint8_t>(unit >> 8);
            written += 2;
        }
    }
    out.shorten(room.size() - written);
}

std::string utf16BytesToUtf8(ByteView bytes, std::endian order) {
    const size_t lowByte = order == std::endian::little ? 0 : 1;
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(bytes[2 * i + lowByte] | bytes[2 * i + 1 - lowByte] << 8);
    }
    return utf16ToUtf8(units);
}

bool isWellFormedUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        if (isAscii(text[at])) {
            at += asciiPrefixLength(text.substr(at));
        } else if (!decodeUtf8(text, at)) {
            return false;
        }
    }
    return true;
}

bool vnIsValidUtf8(std::string_view text, size_t maxCheck) {
    text = withoutUtf8Bom(text);
    const std::string_view window = text.substr(0, maxCheck);
    for (size_t at = 0; at < window.size();) {
        at += asciiPrefixLength(window.substr(at));
        if (at == window.size()) break;
        const size_t length = utf8SequenceLength(text[at]);
        if (length == 1 || length > kMaxSequenceLength || length > text.size() - at) return false;
        const std::string_view trailing = text.substr(at + 1, length - 1);
        if (!std::all_of(trailing.begin(), trailing.end(), isUtf8Continuation)) return false;
        at += length;
    }
    return true;
}

size_t utf8SequenceLength(char lead) {
    return static_cast<size_t>(std::clamp(std::countl_one(static_cast<uint8_t>(lead)), 1, 6));
}

bool vnIsLegalUtf8Sequence(std::string_view sequence) {
    if (sequence.empty() || sequence.size() != utf8SequenceLength(sequence[0])) return false;
    return isAscii(sequence[0]) || decodeSequence(sequence, sequence.size());
}

size_t vnUtf8SkipLength(std::string_view text) {
    if (text.empty()) return 0;
    const size_t length = utf8SequenceLength(text[0]);
    if (length > text.size()) return text.size();
    return vnIsLegalUtf8Sequence(text.substr(0, length)) ? length : 1;
}

}  // namespace vantrel
