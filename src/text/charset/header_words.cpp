/*
 * Wraps header text in encoded words and unwraps it again, leaving charset conversion to
 * EncodingConvert. On the way out, a long value goes through UTF-8 so that it can be cut between
 * characters, and each piece is converted back and encoded on its own. On the way in, one scanner
 * finds word after word and hands the decoded bytes to a callback, which converts them to UTF-8 or
 * appends them as they are. What the scanner finds are views into the value, which must stay
 * unchanged until decoding ends.
 */
#include "text/charset/header_words.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/base64.h"
#include "core/byte_set.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kDefaultCharset = "utf-8";
constexpr std::string_view kFold = "\r\n ";
constexpr size_t kLongestUnfolded = 60;
constexpr size_t kLongestUnencoded = 900;
// Leaves out "=", "?" and "_", which have a meaning of their own in a Q word, and also blanks,
// controls and bytes above 0x7E.
constexpr ByteSet kPlainInQText = ByteSet(">").withRange('!', '<').withRange('@', '^').withRange('`', '~');

// How much of a folded value goes into each word.
struct WordSize {
    size_t limit;
    bool inUtf16Units;  // or else in characters
};

constexpr WordSize kBWordSize{72, false};
constexpr WordSize kQWordSize{50, true};

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == npos;
}

bool needsBEncoding(std::string_view text, int codePage) {
    if (!is7bit(text) || containsAnyOf(text, "\r\n")) return true;
    // ISO 2022 text is 7-bit even when it holds other scripts, so the escape byte, "[" and "$" are
    // looked for instead, and the length does not count.
    return isIso2022(codePage) ? containsAnyOf(text, "\x1B[$") : text.size() > kLongestUnencoded;
}

size_t lengthOfNextPiece(std::string_view utf8, WordSize size) {
    // Counted in bytes, up to the character that would pass the limit. With 50 UTF-16 units, 49
    // letters and an emoji, which counts 2, make 51, so the piece ends after the letters. A limit
    // below 2 could give 0 and keep the caller's loop from ending.
    size_t length = 0;
    for (size_t used = 0, next = 0; next < utf8.size(); length = next) {
        used += nextCodePoint(utf8, next) > kMaxUtf16Unit && size.inUtf16Units ? 2 : 1;
        if (used > size.limit) break;
    }
    return length;
}

// Each piece is a whole text in the code page, with its own shift sequences.
std::vector<DataBuffer> cutBetweenCharacters(ByteView bytes, bool fold, int codePage, WordSize size) {
    if (!fold || bytes.size() <= kLongestUnfolded) return {DataBuffer(bytes)};
    LogNull log;
    EncodingConvert converter;
    DataBuffer utf8;
    // Bytes that fail to convert stay together in one word, unchanged.
    if (!converter.convertPiece(codePage, kCodePageUtf8, bytes, utf8, log)) return {DataBuffer(bytes)};

    std::vector<DataBuffer> pieces;
    for (std::string_view rest = utf8.text(); !rest.empty();) {
        const size_t length = lengthOfNextPiece(rest, size);
        converter.convertPiece(kCodePageUtf8, codePage, asBytes(rest.substr(0, length)), pieces.emplace_back(), log);
        rest.remove_prefix(length);
    }
    return pieces;
}

template <class EncodeWord>
void appendFolded(const std::vector<DataBuffer>& pieces, std::string& out, EncodeWord encodeWord) {
    for (const DataBuffer& piece : pieces) {
        if (&piece != &pieces.front()) out += kFold;
        encodeWord(piece);
    }
}

void applyDefaultCharset(int& codePage, std::string_view& charset) {
    // One missing half replaces both, so a name given with code page 0 gives way to UTF-8 instead
    // of labelling bytes that were cut as something else.
    if (codePage != 0 && !charset.empty()) return;
    codePage = kCodePageUtf8;
    charset = kDefaultCharset;
}

struct EncodedWord {
    size_t start;
    size_t end;
    std::string_view charset;
    bool isBase64;
    std::string_view text;
};

std::optional<EncodedWord> findEncodedWord(std::string_view value) {
    // In "=?utf-8?Q?a_b?=" the charset ends at 7, the text runs from 10 to 13 and the word ends at
    // 15. A letter other than B, in either case, is read as Q.
    for (size_t start = 0; (start = value.find("=?", start)) != npos; start += 2) {
        const size_t charsetStart = start + 2;
        const size_t charsetEnd = value.find('?', charsetStart);
        if (charsetEnd == npos || charsetEnd + 2 >= value.size()) break;
        if (value[charsetEnd + 2] != '?') continue;
        const size_t textStart = charsetEnd + 3;
        // The search starts behind the letter's question mark, so that in "?Q?=41?=" the first
        // "?=" is not taken for the end.
        const size_t textEnd = value.find("?=", textStart);
        if (textEnd == npos) break;
        return EncodedWord{start, textEnd + 2, value.substr(charsetStart, charsetEnd - charsetStart),
                           toUpperAscii(value[charsetEnd + 1]) == 'B', value.substr(textStart, textEnd - textStart)};
    }
    return std::nullopt;
}

// Appends the value; `appendWord(word, bytes)` appends what each word stands for.
template <class AppendWord>
void decodeWords(std::string_view value, DataBuffer& out, AppendWord appendWord) {
    while (const auto word = findEncodedWord(value)) {
        // Blanks beside other text survive: "a " before a word is kept whole, while a lone space
        // is dropped.
        if (const std::string_view before = value.substr(0, word->start); !isBlank(before)) out.append(before);
        DataBuffer bytes;
        (word->isBase64 ? appendBase64Decoded : decodeQText)(word->text, bytes);
        appendWord(*word, bytes);
        value.remove_prefix(word->end);
    }
    if (!isBlank(value)) out.append(value);
}

void appendWordAsUtf8(const EncodedWord& word, ByteView bytes, DataBuffer& out, LogBase& log) {
    const int codePage = equalsIgnoreCase(word.charset, "8bit") ? kCodePageUtf8 : charsetNameToCodePage(word.charset);
    if (codePage == 0 && log.verbose())
        log.LogData(word.isBase64 ? "invalidBCharset" : "invalidQCharset", word.charset);
    EncodingConvert converter;
    // An unknown name gives code page 0, with which the bytes are copied as they are. Errors are
    // only logged, and what was converted stays in the output.
    if (converter.EncConvert(codePage, kCodePageUtf8, bytes, out, log) && !converter.wasImperfect()) return;
    log.LogError("Errors in decoding from the specified charset.");
    log.LogData("charset", word.charset);
}

// Where the text of an extended value begins, or 0 when the value names no charset.
size_t startOfExtendedText(std::string_view value) {
    static constexpr ByteSet kInLanguageTag = ByteSet::alphanumeric().with("-");
    const size_t firstQuote = value.find('\'');
    if (firstQuote == npos) return 0;
    const size_t languageEnd = kInLanguageTag.skipIn(value, firstQuote + 1);
    // In "utf-8'en'abc" the text begins at 9. The name must be known because plain text can hold
    // two quotes too: "rock'n'roll" stays whole as long as "rock" names no charset.
    if (value.substr(languageEnd).starts_with('\'') && charsetNameIsKnown(value.substr(0, firstQuote))) {
        return languageEnd + 1;
    }
    // Two quotes in a row count as an empty language tag even behind an unknown name: "x-own''abc"
    // gives 7.
    const size_t bothQuotes = value.find("''");
    return bothQuotes == npos ? 0 : bothQuotes + 2;
}

}  // namespace

void encodeRfc2047B(ByteView bytes, std::string_view charset, std::string& out) {
    if (bytes.empty()) return;
    out.append("=?").append(charset.empty() ? kDefaultCharset : charset).append("?B?");
    encodeBase64(bytes, out);
    out += "?=";
}

void encodeRfc2047Q(ByteView bytes, std::string_view charset, std::string& out, bool escapeCommas) {
    if (bytes.empty()) return;
    out.append("=?").append(charset.empty() ? kDefaultCharset : charset).append("?Q?");
    encodeQText(bytes, out, escapeCommas);
    out += "?=";
}

void encodeRfc2047BFolded(ByteView bytes, bool fold, int codePage, std::string_view charset, std::string& out) {
    applyDefaultCharset(codePage, charset);
    if (isBlank(asText(bytes)) || !needsBEncoding(asText(bytes), codePage)) {
        out += asText(bytes);
        return;
    }
    appendFolded(cutBetweenCharacters(bytes, fold, codePage, kBWordSize), out,
                 [&](ByteView piece) { encodeRfc2047B(piece, charset, out); });
}

void encodeRfc2047QFolded(ByteView bytes, bool fold, int codePage, std::string_view charset, std::string& out,
                          bool escapeCommas) {
    applyDefaultCharset(codePage, charset);
    if (isBlank(asText(bytes))) {
        out += asText(bytes);
        return;
    }
    appendFolded(cutBetweenCharacters(bytes, fold, codePage, kQWordSize), out,
                 [&](ByteView piece) { encodeRfc2047Q(piece, charset, out, escapeCommas); });
}

void encodeQText(ByteView bytes, std::string& out, bool escapeCommas) {
    for (const char c : asText(bytes)) {
        if (c == ' ') {
            out += '_';
        } else if (kPlainInQText.contains(c) && !(c == ',' && escapeCommas)) {
            out += c;
        } else {
            out += '=';
            appendHexByte(out, static_cast<uint8_t>(c));
        }
    }
}

void decodeQText(std::string_view text, DataBuffer& out) {
    // Accepts more than encodeQText writes: raw spaces and bytes from 0xA0 pass, while controls,
    // "?" and 0x80 to 0x9F are dropped.
    static constexpr ByteSet kCopied = kPlainInQText.with(" =").withRange(0xA0, 0xFF);
    for (size_t at = 0; at < text.size(); ++at) {
        // An "=" without two hex digits behind it falls through and is copied, so "a=4" stays
        // "a=4".
        if (text[at] == '=' && at + 2 < text.size() && isHex(text.substr(at + 1, 2))) {
            hexDecodeBytes(text.substr(at + 1, 2), out);
            at += 2;
        } else if (text[at] == '_') {
            out.appendChar(' ');
        } else if (kCopied.contains(text[at])) {
            out.appendChar(text[at]);
        }
    }
}

void QB_DecodeToUtf8(std::string& value, LogBase& log) {
    if (log.verbose()) log.LogData("QB_DecodeToUtf8_input", value);
    DataBuffer text;
    decodeWords(value, text,
                [&](const EncodedWord& word, ByteView bytes) { appendWordAsUtf8(word, bytes, text, log); });
    // Assigned only now, since the words found above point into the old value.
    value = text.text();
    if (log.verbose()) log.LogData("QB_DecodeToUtf8_output", value);
}

void decodeEncodedWords(std::string& value, LogBase& log) {
    for (const std::string_view letter : {"?B?", "?Q?"}) {
        if (containsSubstringNoCase(value, letter)) QB_DecodeToUtf8(value, log);
    }
}

void qbDecodeToBytes(std::string_view value, DataBuffer& out) {
    // Words with only blanks between them leave their bytes side by side, so a character split
    // between two words is whole again.
    decodeWords(value, out, [&out](const EncodedWord&, ByteView bytes) { out.append(bytes); });
}

StarDecoded decodeStarEncoded(std::string_view value, std::string_view charset, LogBase& log) {
    LogContextExitor context(log, "decodeStarEncoded");
    StarDecoded decoded;
    int codePage = charset.empty() ? kCodePageUtf8 : charsetNameToCodePage(charset);
    if (const size_t start = startOfExtendedText(value)) {
        // A name in the value overrides the caller's charset, and it has to be read before the
        // prefix is removed.
        decoded.charset = lowerAscii(value.substr(0, value.find('\'')));
        codePage = charsetNameToCodePage(decoded.charset);
        value.remove_prefix(start);
    }
    decoded.text = containsChar(value, '%') ? urlDecodeSb(value) : std::string(value);
    // Without a converter for the code page the decoded bytes are returned as they are.
    if (EncodingConvert::hasConverter(codePage)) convertEncoding(decoded.text, codePage, kCodePageUtf8, log);
    return decoded;
}

}  // namespace vantrel
