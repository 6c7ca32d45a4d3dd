/*
 * Converts between UTF-8 text and bytes in other code pages by driving EncodingConvert. Names are
 * first resolved to code pages; on the way to bytes, a code page that stands for a binary encoding
 * goes to decodeById instead. Most functions here are thin layers over getConvertedCp,
 * appendConverted or appendAsUtf8, and differ in what an unknown name means, in replacing or
 * appending, and in how they report a loss. convertXmlToUtf8 has to find the charset first, and
 * tries the mark, then the zero bytes, then the declaration.
 */
#include "text/charset/text_conversion.h"

#include "core/charset_sniff.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "text/charset/cls_encode.h"
#include "text/charset/encoding_convert.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

// A byte-order mark is dropped, and so are the zero bytes that pad a field: they would hide what is appended later.
bool appendAsUtf8(std::string& text, int codePage, ByteView bytes, LogBase& log) {
    // UTF-8 is not validated on this path, so the true result says nothing about malformed bytes.
    // Code page 0, the value of an unknown name, is treated the same way.
    if (codePage == kCodePageUtf8 || codePage == 0) {
        appendN(text, withoutUtf8Bom(asText(bytes)));
        return true;
    }
    DataBuffer utf8;
    const bool converted = EncodingConvert().EncConvert(codePage, kCodePageUtf8, bytes, utf8, log);
    // Whatever did convert is appended, even when the result is false.
    text += utf8.text();
    return converted;
}

bool appendConverted(std::string_view text, int codePage, bool preamble, DataBuffer& out) {
    return preamble ? getConvertedWithPreambleCp(text, codePage, out) : getConvertedCp(text, codePage, out);
}

// A charset that itself asks for a mark or forbids one overrides the caller; `askedFor` counts
// only when it says neither.
bool wantsPreamble(const _vnCharset& charset, bool askedFor) {
    return charset.bomMode() == _vnCharset::BomMode::unspecified ? askedFor
                                                                 : charset.bomMode() == _vnCharset::BomMode::wanted;
}

// The form of UTF-16 or UTF-32 that puts zero bytes where the document's first '<' has them, or 0.
int wideFormOfXml(ByteView start) {
    // Reads four bytes, which the caller must make sure exist. The UTF-32 tests come first: '<' is
    // 3C 00 00 00 in little-endian UTF-32, and the UTF-16 test on bytes 1 and 3 would accept that
    // too.
    if (start[1] == 0 && start[2] == 0 && start[3] == 0) return kCodePageUtf32Le;
    if (start[0] == 0 && start[1] == 0) return kCodePageUtf32Be;
    if (start[1] == 0 && start[3] == 0) return kCodePageUtf16Le;
    if (start[0] == 0 && start[2] == 0) return kCodePageUtf16Be;
    // Byte 1 is set here, as for a first character above U+00FF in little-endian UTF-32, where
    // just the upper two bytes are zero.
    return start[2] == 0 && start[3] == 0 ? kCodePageUtf32Le : 0;
}

int codePageOfMark(ByteView bytes) {
    // UTF-32 must precede UTF-16, because its little-endian mark FF FE 00 00 begins with the
    // UTF-16 mark FF FE.
    for (const int codePage : {kCodePageUtf8, kCodePageUtf32Le, kCodePageUtf16Le, kCodePageUtf16Be}) {
        if (asText(bytes).starts_with(asText(byteOrderMark(codePage)))) return codePage;
    }
    return 0;
}

// In lower case; empty when the document declares none.
std::string declaredXmlEncoding(std::string_view document) {
    document = document.substr(0, document.find('\0'));
    const size_t start = indexOfNoCase(document, "<?xml");
    // When "<?xml" is missing, `start` is npos and this search gives npos as well, so one test
    // covers both cases.
    const size_t end = document.find('>', start);
    if (end == npos) return {};
    std::string declaration = lowerAscii(document.substr(start, end - start));
    // Without its spaces, encoding = "ISO-8859-1" becomes encoding="iso-8859-1" and matches the
    // patterns below.
    std::erase(declaration, ' ');
    auto name = getBetween(declaration, "encoding=\"", "\"");
    if (!name) name = getBetween(declaration, "encoding='", "'");
    return std::string(name.value_or(""));
}

// The conversion reads from `bytes`, so it needs a buffer of its own. With `evenIfFailed`, an
// incomplete result still replaces the original; otherwise the original stays for another attempt.
bool replaceByUtf8(DataBuffer& bytes, int codePage, bool evenIfFailed, LogBase& log) {
    DataBuffer utf8;
    const bool converted = EncodingConvert().EncConvert(codePage, kCodePageUtf8, bytes, utf8, log);
    if (converted || evenIfFailed) bytes = std::move(utf8);
    return converted;
}

}  // namespace

bool getConvertedCp(std::string_view text, int codePage, DataBuffer& out) {
    LogNull log;
    if (isBinaryEncoding(codePage)) return decodeById(static_cast<BinaryEncoding>(codePage), text, out, log);
    return EncodingConvert().EncConvert(kCodePageUtf8, codePage, asBytes(text), out, log);
}

bool getConvertedWithPreambleCp(std::string_view text, int codePage, DataBuffer& out) {
    // A binary encoding has no byte-order mark, so the request for one is dropped.
    if (isBinaryEncoding(codePage)) return getConvertedCp(text, codePage, out);
    LogNull log;
    return EncodingConvert().convertWithPreamble(kCodePageUtf8, codePage, asBytes(text), out, log);
}

bool getConvertedName(std::string_view text, std::string_view charset, bool withPreamble, DataBuffer& out) {
    return appendConverted(text, _vnCharset(charset).getCodePage(), withPreamble, out);
}

DataBuffer textToCharset(std::string_view text, std::string_view charset) {
    DataBuffer bytes;
    getConvertedName(text, charset, false, bytes);
    return bytes;
}

int codePageForCharset(std::string_view charset) {
    const int codePage = _vnCharset(charset).getCodePage();
    return codePage != 0 ? codePage : kCodePageAnsi;
}

bool setFromDbCodePage(std::string& text, int codePage, ByteView bytes, LogBase& log) {
    if (codePage == kCodePageUtf8) codePage = detectBomCodePage(bytes).value_or(kCodePageUtf8);
    // `text` is not touched until the conversion is done, so `bytes` may be a view of it. An
    // incomplete result still replaces the old text.
    std::string converted;
    const bool complete = appendAsUtf8(converted, codePage, bytes, log);
    text = std::move(converted);
    return complete;
}

bool setFromDbCharsetName(std::string& text, std::string_view charset, ByteView bytes, LogBase& log) {
    // codePageForCharset turns 0 into ANSI, so the UTF-8 default of appendAsUtf8 for code page 0
    // does not apply here, as it does in appendFromEncoding.
    return setFromDbCodePage(text, codePageForCharset(charset), bytes, log);
}

bool appendFromEncoding(std::string& text, ByteView bytes, std::string_view charset) {
    // Charset names may arrive in quotes or with blanks around them, as in a header parameter.
    charset = trimmed(charset, "\" \t\r\n");
    if (equalsIgnoreCase(charset, "ansi")) {
        std::string utf8 = ansiToUtf8(asText(bytes));
        std::erase(utf8, '\0');  // as in every other conversion to UTF-8
        text += utf8;
        return true;
    }
    LogNull log;
    return appendAsUtf8(text, charset.empty() ? kCodePageUtf8 : charsetNameToCodePage(charset), bytes, log);
}

std::string textFromCharset(ByteView bytes, std::string_view charset) {
    std::string text;
    appendFromEncoding(text, bytes, charset);
    return text;
}

bool convertEncoding(std::string& bytes, int from, int to, LogBase& log) {
    // ASCII bytes mean the same in UTF-8 and in the Windows and ISO 8859 code pages, so they can
    // stay as they are.
    if (from == to || (from == kCodePageAscii && (to == kCodePageUtf8 || isWindowsOrIso8859(to)))) return true;
    DataBuffer converted;
    const bool complete = EncodingConvert().EncConvert(from, to, asBytes(bytes), converted, log);
    bytes = converted.text();
    return complete;
}

// The first pair that looks like a Latin-1 character in UTF-8, such as C3 A9 for é, decides: all
// the bytes go through one trial conversion, and its outcome is the answer. Without such a pair
// nothing is converted. For code page UTF-8 or 0 the result is false, since appendAsUtf8 does not
// fail there.
bool utf8LeadNotInCodePage(ByteView bytes, int codePage) {
    for (size_t at = 0; at + 1 < bytes.size(); ++at) {
        if ((bytes[at] != 0xC2 && bytes[at] != 0xC3) || bytes[at + 1] < 0x80) continue;
        LogNull log;
        std::string text;
        return !appendAsUtf8(text, codePage, bytes, log);
    }
    return false;
}

std::string urlEncodeInCharset(std::string_view text, std::string_view charset) {
    return urlEncodeRfc3986Sb(textToCharset(text, charset).text());
}

void convertXmlToUtf8(DataBuffer& document, LogBase& log) {
    constexpr size_t kShortestWideDocument = 5, kSniffedBytes = 200;
    LogContextExitor context(log, "convertXmlToUtf8");
    const int marked = codePageOfMark(document);
    if (marked == kCodePageUtf8) return document.removeChunk(0, kUtf8Bom.size());
    // The mark settles the code page, so the converted text is kept even when characters were
    // lost.
    if (marked != 0) {
        replaceByUtf8(document, marked, true, log);
        return;
    }

    // The size test also guarantees the four bytes that wideFormOfXml reads.
    const bool hasZeros =
        document.size() >= kShortestWideDocument && containsChar(document.text().substr(0, kSniffedBytes), '\0');
    if (const int wide = hasZeros ? wideFormOfXml(document) : 0) {
        // Zero bytes are weaker evidence than a mark: a conversion that fails is discarded without
        // a log entry, and the declaration is tried next.
        LogNull quiet;
        if (replaceByUtf8(document, wide, false, quiet)) return;
    }

    const std::string name = declaredXmlEncoding(document.text());
    const int declared = name.empty() ? 0 : charsetNameToCodePage(name);
    if (declared == kCodePageUtf8 || !EncodingConvert::hasConverter(declared)) return;
    // The declaration was readable byte by byte and there are no zeros, so the document is not in
    // UTF-16 whatever it declares. Converting it would merge pairs of letters into single
    // characters.
    if (isUtf16(declared) && !hasZeros) return;
    if (log.verbose()) log.LogData("convertFromCharset", name);
    replaceByUtf8(document, declared, true, log);
}

bool convertInputToCharset(const _vnCharset& charset, std::string_view text, DataBuffer& out, bool preamble, bool hint,
                           LogBase& log) {
    out.setSecure();
    if (appendConverted(text, charset.getCodePage(), wantsPreamble(charset, preamble), out)) return true;
    log.LogError("Character encoding conversion failed.");
    log.LogData("Charset", charset.getName());
    // The conversion appends, so this size includes what `out` held before the call.
    log.LogDataLong("ConvertedToNumBytes", out.size());
    if (hint) log.LogInfo("Set the Charset property equal to an appropriate charset (utf-8 holds every character).");
    return false;
}

bool convertInputToCharsetName(std::string_view charset, std::string_view text, DataBuffer& out, bool hint,
                               LogBase& log) {
    // The caller's preamble is false, so a mark is written only when the name itself asks for one.
    return convertInputToCharset(_vnCharset(lowerAscii(charset)), text, out, false, hint, log);
}

bool convertInputToCodePage(int codePage, bool preamble, std::string_view text, DataBuffer& out, LogBase& log) {
    // `out` is emptied before the text is read, so `text` must not be a view of it.
    out.clear();
    if (appendConverted(text, codePage, preamble, out)) return true;
    if (log.verbose()) {
        log.LogError("Warning: Character encoding conversion not completely successful.");
        log.LogDataLong("codePage", codePage);
        log.LogDataLong("szUtf8", text.size());
        log.LogDataLong("outSize", out.size());
    }
    return false;
}

bool convertInputToCodePageName(std::string_view charset, std::string_view text, DataBuffer& out, LogBase& log) {
    const _vnCharset named(lowerAscii(charset));
    // The name supplies both the code page and the choice of a mark, which a bare code page number
    // cannot carry.
    return convertInputToCodePage(named.getCodePage(), wantsPreamble(named, false), text, out, log);
}

// The reverse of getConvertedCp: there a binary encoding turns text into bytes, here it renders
// the bytes as text. The code page number doubles as the BinaryEncoding value.
bool bytesToText(int codePage, ByteView bytes, std::string& out, LogBase& log) {
    if (!isBinaryEncoding(codePage)) return appendAsUtf8(out, codePage, bytes, log);
    return _clsEncode(static_cast<BinaryEncoding>(codePage)).encodeBinary(bytes, out, true, log);
}

bool bytesToTextByCharsetName(std::string_view charset, ByteView bytes, std::string& out, LogBase& log) {
    return bytesToText(_vnCharset(lowerAscii(charset)).getCodePage(), bytes, out, log);
}

}  // namespace vantrel
