#include "text/charset/cls_encode.h"

#include "core/base64.h"
#include "core/cp1252.h"
#include "core/hex.h"
#include "core/json_escape.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/encoding/base64_forms.h"
#include "text/encoding/quoted_printable.h"
#include "text/encoding/radix_codecs.h"
#include "text/encoding/url_coding.h"
#include "text/encoding/uu.h"

namespace vantrel {
namespace {

using enum BinaryEncoding;

struct EscapeForm {
    std::string_view prefix;
    std::string_view suffix;
    size_t width;
    int radix;
};

// Indexed by style.
constexpr EscapeForm kEscapeForms[] = {
    {"\\u", "", 4, 16},  {"\\u{", "}", 4, 16}, {"u+", "", 4, 16},
    {"&#x", ";", 1, 16}, {"&#", ";", 1, 10},   {"<", ">", 4, 16},
};

void appendUnicodeEscapes(std::string_view text, bool all, EscapeOptions options, std::string& out) {
    const EscapeForm& form = kEscapeForms[static_cast<size_t>(options.style)];
    for (const char16_t unit : utf8ToUtf16(text)) {
        if (!all && unit < 0x80 && (unit >= ' ' || isWhitespace(static_cast<char>(unit)))) {
            out += static_cast<char>(unit);
            continue;
        }
        const std::string digits = zeroPadded(unit, form.width, form.radix);
        out.append(form.prefix).append(options.upperCase ? upperAscii(digits) : digits).append(form.suffix);
    }
}

// Spares the copy in the usual case that there is nothing to append to.
void appendText(std::string& out, std::string text) {
    if (out.empty()) {
        out = std::move(text);
    } else {
        out += text;
    }
}

std::string toFingerprint(ByteView bytes) {
    std::string text;
    hexEncodeBytes(bytes, true, text);
    return lowerAscii(text);
}

// XML writers leave the carriage returns of base64 lines behind as character references.
void decodeBase64FromXml(std::string_view text, DataBuffer& out) {
    if (!containsSubstring(text, "&#")) return appendBase64Decoded(text, out);
    std::string cleaned(text);
    for (const std::string_view reference : {"&#xd;", "&#13;", "&#xD;"}) {
        if (replaceAllOccurances(cleaned, reference, "") != 0) break;
    }
    appendBase64Decoded(cleaned, out);
}

void decodeFingerprint(std::string_view text, DataBuffer& out) {
    std::string digits(text);
    std::erase(digits, ':');
    hexDecodeBytes(trimmed(digits), out);
}

void decodeJsonEscapes(std::string_view text, DataBuffer& out) {
    std::string unescaped;
    vnJsonUnescapeToSb(text, unescaped);
    out.append(unescaped);
}

void decodeHeaderWords(std::string_view text, DataBuffer& out) {
    std::string value(text);
    LogNull log;
    QB_DecodeToUtf8(value, log);
    out.append(value);
}

// A charset without a converter would lose the whole text.
bool isUsableCharset(std::string_view name, LogBase& log) {
    const int codePage = _vnCharset(name).getCodePage();
    return isBinaryEncoding(codePage) || checkCanConvert(kCodePageUtf8, codePage, log);
}

}  // namespace

void _clsEncode::put_EncodingMode(std::string_view name) {
    EscapeOptions options;
    const BinaryEncoding encoding = encodingNameToId(name, &options);
    if (encoding == unknown) return;
    encoding_ = encoding;
    escapeOptions_ = options;
}

void _clsEncode::logEncodingMode(LogBase& log) const {
    log.LogData("EncodingMode", encodingIdToName(encoding_));
}

bool _clsEncode::encodeBinary(ByteView bytes, std::string& out, bool append, LogBase& log) const {
    if (!append || encoding_ == json || encoding_ == decimalList) out.clear();
    const std::string_view text = asText(bytes);
    switch (encoding_) {
        case base64: encodeBase64(bytes, out); break;
        case base64Mime: encodeBase64Lines(bytes, out); break;
        case modBase64: encodeBase64Url(bytes, out); break;
        case base64Url: appendText(out, toBase64Url(bytes)); break;
        case base32: encodeBase32(bytes, out); break;
        case base58: encodeBase58(bytes, out); break;
        case eda: encodeBase43(bytes, out); break;
        case ascii85: encodeAscii85(bytes, out); break;
        case hex: appendHexData(out, bytes); break;
        case hexLower: appendText(out, toHexLower(bytes)); break;
        case fingerprint: out += toFingerprint(bytes); break;
        case decimal: encodeDecimal(bytes, out); break;
        case decimalList: encodeDecimalList(bytes, out); break;
        case url:
        case urlRfc3986:
        case urlOAuth: appendText(out, urlEncodeRfc3986Sb(text)); break;
        case urlRfc1738: appendText(out, urlEncodeRfc1738(text)); break;
        case urlRfc2396: appendText(out, urlEncodeRfc2396(text)); break;
        case quotedPrintable: encodeQuotedPrintable(bytes, out); break;
        case qWord: encodeRfc2047Q(bytes, charset, out, true); break;
        case bWord: encodeRfc2047B(bytes, charset, out); break;
        case uu: Uu::encode(bytes, uuMode, uuFilename, out); break;
        case json: appendJsonEscaped(out, text); break;
        case ansi: out += withoutUtf8Bom(text); break;
        default: return log.fail("Bytes cannot be written in this encoding.");
    }
    return true;
}

std::string _clsEncode::encode(ByteView bytes) const {
    std::string text;
    LogNull log;
    encodeBinary(bytes, text, false, log);
    return text;
}

bool _clsEncode::decodeToBinary(std::string_view text, DataBuffer& out, bool append, LogBase& log) {
    if (!append) out.clear();
    switch (encoding_) {
        case base64:
        case base64Mime: decodeBase64FromXml(text, out); break;
        case modBase64:
        case base64Url: appendBase64UrlDecoded(text, out); break;
        case base32: decodeBase32(text, out); break;
        case base58: return decodeBase58(text, out, log);
        case eda: decodeBase43(text, out); break;
        case ascii85: return decodeAscii85(text, out, log);
        case hex:
        case hexLower: hexDecodeBytes(trimmed(text), out); break;
        case fingerprint: decodeFingerprint(text, out); break;
        case decimal: decodeDecimal(text, out); break;
        case decimalList: return appendDecimalList(text, out);
        case url:
        case urlRfc1738:
        case urlRfc2396:
        case urlRfc3986:
        case urlOAuth: urlDecodeToDb(text, out); break;
        case quotedPrintable: decodeQuotedPrintable(text, out); break;
        case qWord:
        case bWord: decodeHeaderWords(text, out); break;
        case uu: return decodeUu(text, out);
        case json: decodeJsonEscapes(text, out); break;
        case ansi: out.append(utf8ToAnsi(text)); break;
        default: return log.fail("This encoding cannot be decoded.");
    }
    return true;
}

bool _clsEncode::decodeUu(std::string_view text, DataBuffer& out) {
    Uu::Block block = Uu::decodeBlock(text).value_or(Uu::Block{});
    uuMode = std::move(block.mode);
    uuFilename = std::move(block.filename);
    out.append(block.data);
    return !block.data.empty();
}

bool _clsEncode::encodeString(std::string_view text, std::string_view charsetName, bool append, std::string& out,
                              LogBase& log) const {
    if (encoding_ == unicodeEscape || encoding_ == unicodeEscapeAll) {
        if (!append) out.clear();
        appendUnicodeEscapes(text, encoding_ == unicodeEscapeAll, escapeOptions_, out);
        return true;
    }
    return isUsableCharset(charsetName, log) && encodeBinary(textToCharset(text, charsetName), out, append, log);
}

bool _clsEncode::decodeString(std::string_view text, std::string_view charsetName, bool append, std::string& out,
                              LogBase& log) {
    DataBuffer bytes;
    if (!isUsableCharset(charsetName, log) || !decodeToBinary(text, bytes, false, log)) return false;
    if (!append) out.clear();
    appendFromEncoding(out, bytes, charsetName);
    return true;
}

bool decodeById(BinaryEncoding encoding, std::string_view text, DataBuffer& out, LogBase& log) {
    return _clsEncode(encoding).decodeToBinary(text, out, true, log);
}

}  // namespace vantrel
