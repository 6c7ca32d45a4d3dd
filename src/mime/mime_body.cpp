// How a body enters a part: its transfer encoding is removed, and text becomes UTF-8 even when it is mislabelled.
#include <algorithm>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "mime/charset_guess.h"
#include "mime/mime_message.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"
#include "text/encoding/url_coding.h"
#include "text/encoding/uu.h"

namespace vantrel {
namespace {

// An 8-bit byte that first occurs beyond this many bytes goes unnoticed by beginsAs7bit, which
// keeps the test cheap for large bodies.
constexpr size_t kBytesSniffed = 8192;
constexpr size_t kBytesSearchedForLabel = 8000;

struct MarkedCodePage {
    int codePage;
    std::string_view message;
};

// The mark of UTF-32LE begins with that of UTF-16LE.
constexpr MarkedCodePage kMarkedCodePages[] = {
    {kCodePageUtf8, {}},
    {kCodePageUtf32Le, "MIME body is UTF32LE."},
    {kCodePageUtf16Le, "MIME body is UTF16LE."},
    {kCodePageUtf16Be, "MIME body is UTF16BE."},
    {kCodePageUtf32Be, "MIME body is UTF32BE."},
};

bool isWide(int codePage) {
    return isUtf16(codePage) || isUtf32(codePage);
}

bool beginsAs7bit(std::string_view bytes) {
    return is7bit(bytes.substr(0, kBytesSniffed));
}

// Real UTF-16LE text in Latin letters has a zero in every second byte. A body that starts as ASCII
// and has no zero at all was therefore labelled wrongly, and converting it would ruin it.
bool isAsciiLabelledUtf16(std::string_view bytes, int codePage) {
    return codePage == kCodePageUtf16Le && beginsAs7bit(bytes) && !containsChar(bytes, '\0');
}

// A byte order mark outranks the label. The first row that matches wins, so the order of
// kMarkedCodePages matters. The mark itself stays in the bytes.
int codePageByMark(std::string_view bytes, int labelled, LogBase& log) {
    for (const auto& [codePage, message] : kMarkedCodePages) {
        if (!bytes.starts_with(asText(byteOrderMark(codePage)))) continue;
        if (log.verbose() && !message.empty()) log.LogInfo(message);
        return codePage;
    }
    return labelled;
}

// HTML is often UTF-8, and says so, whatever its part's header claims. And much "ISO-8859-1" is Windows-1252.
int correctedCodePage(std::string_view bytes, int labelled) {
    // In these code pages ordinary characters can look like a UTF-8 pair, so finding one proves
    // nothing and the label stands.
    constexpr int kLookLikeUtf8[] = {932, 936, 949, 950, 28595, 51932, 51949, 52936};
    if (labelled == 0 || isWide(labelled) || std::ranges::count(kLookLikeUtf8, labelled) != 0) return labelled;
    const size_t pair = findUtf8Latin1Pair(bytes);
    // A pair alone may be chance, so the text must also name "utf-8" near its start before the
    // label is overruled.
    if (pair != std::string_view::npos && containsSubstring(bytes.substr(0, kBytesSearchedForLabel), "utf-8")) {
        return kCodePageUtf8;
    }
    // Bytes 0x82 to 0x9F are control characters in ISO-8859-1 but mostly printable in
    // Windows-1252, such as the curly quote 0x93. The search stops at the first UTF-8 pair, whose
    // second byte can lie in the same range; without a pair, npos makes it cover the whole body.
    return labelled == kCodePageLatin1 && containsCharInRange(bytes.substr(0, pair), 0x82, 0x9F) ? kCodePageAnsi
                                                                                                 : labelled;
}

int codePageOfUnencodedText(std::string_view bytes, int labelled) {
    if (labelled == 0) {
        // Answering UTF-8 makes convertBodyToUtf8 leave the bytes alone. A short unlabelled "caf"
        // followed by a lone 0xE9 fails all three tests and is read as ISO-8859-1.
        const bool stays =
            beginsAs7bit(bytes) || findUtf8Latin1Pair(bytes) != std::string_view::npos || isWellFormedUtf8(bytes);
        return stays ? kCodePageUtf8 : kCodePageLatin1;
    }
    // Only these labels are doubted. The bytes must also hold something that utf8LeadNotInCodePage
    // reports for the labelled code page; otherwise the label is kept.
    const bool mayBeMislabelled = labelled == kCodePageAscii || isWindowsOrIso8859(labelled);
    return mayBeMislabelled && !beginsAs7bit(bytes) && utf8LeadNotInCodePage(asBytes(bytes), labelled) ? kCodePageUtf8
                                                                                                       : labelled;
}

// Text that cannot be decoded gives an empty buffer, so the callers end up with an empty body.
DataBuffer uudecoded(std::string_view text) {
    auto block = Uu::decode(text, false);
    return block ? std::move(block->data) : DataBuffer();
}

}  // namespace

// Converts the body in place, and does nothing for an unknown code page, for UTF-8 or where no
// converter exists. A 7-bit body in a Windows or ISO 8859 code page is skipped because its bytes
// are the same in UTF-8.
void MimeMessage2::convertBodyToUtf8(int codePage) {
    if (codePage == 0 || codePage == kCodePageUtf8 || !EncodingConvert::hasConverter(codePage)) return;
    if (isAsciiLabelledUtf16(body.text(), codePage) || (isWindowsOrIso8859(codePage) && is7bit(body.text()))) return;
    LogNull log;
    DataBuffer text;
    EncodingConvert().EncConvert(codePage, kCodePageUtf8, body, text, log);
    body = std::move(text);
}

// Picks the decoder by the transfer encoding; any name not listed, such as "7bit" or an empty one,
// stores the data undecoded. True comes back only from the quoted-printable branch, when text
// labelled ISO-8859-1 proved to be Windows-1252.
bool MimeMessage2::setMimeBodyByEncoding(std::string_view encoding, std::string_view data, BodySource source,
                                         bool isUtf8, LogBase& log) {
    if (equalsIgnoreCase(encoding, "quoted-printable")) return setMimeBodyQP(data, source, log);
    if (equalsIgnoreCase(encoding, "base64")) {
        setMimeBodyBase64(data, source);
    } else if (equalsIgnoreCase(encoding, "uuencode")) {
        setBinaryBody(uudecoded(data), source);
        // The body is now held decoded, and base64 is the encoding the part names from here on.
        setContentTransferEncoding("base64", log);
    } else {
        // With isUtf8 the label is replaced by UTF-8, so the text is stored without conversion.
        setBinaryBody(DataBuffer(asBytes(data)), {source.isText, isUtf8 ? kCodePageUtf8 : source.codePage});
        if (equalsIgnoreCase(encoding, "binary") && getContentType() == "message/rfc822") {
            setContentTransferEncoding("8bit", log);
        }
    }
    return false;
}

bool MimeMessage2::setMimeBodyQP(std::string_view data, BodySource source, LogBase& log) {
    body.clear();
    body.reserve(data.size());
    decodeQuotedPrintable(data, body, source.isText && !isWide(source.codePage));
    if (!source.isText) {
        if (log.verbose()) log.LogInfo("Set quoted-printable non-text MIME body.");
        return false;
    }
    // The mark and the contents can be judged only on decoded bytes, so both checks follow the
    // decoding and precede the conversion.
    const int labelled = codePageByMark(body.text(), source.codePage, log);
    const int codePage = labelled == kCodePageUtf8 ? labelled : correctedCodePage(body.text(), labelled);
    const bool wasReally1252 = labelled == kCodePageLatin1 && codePage == kCodePageAnsi;
    if (wasReally1252) log.LogError("Has invalid iso-8859-1 bytes..");
    convertBodyToUtf8(codePage);
    return wasReally1252;
}

// Unlike the other setters this one trusts the label: neither a mark nor the contents can change
// the code page.
void MimeMessage2::setMimeBodyBase64(std::string_view data, BodySource source) {
    body.clear();
    appendBase64Decoded(data, body);
    if (source.isText) convertBodyToUtf8(source.codePage);
}

void MimeMessage2::setBinaryBody(DataBuffer bytes, BodySource source) {
    // The bytes must be in place first, because the code page is judged from the body. Bytes that
    // are not text are kept unchanged.
    body = std::move(bytes);
    if (source.isText) convertBodyToUtf8(codePageOfUnencodedText(body.text(), source.codePage));
}

void MimeMessage2::setBodyFromText(std::string_view type, std::string_view text, LogBase& log) {
    const bool isPlain = is7bit(text);
    body.assign(asBytes(text));
    setContentType(type, log);
    // Asked after the type is set, so a charset that the part has by then is kept. Otherwise 8-bit
    // text is labelled UTF-8, while 7-bit text gets no label.
    if (getCharsetCodePage() == 0 && !isPlain) {
        setCharset(kCodePageUtf8, log);
    } else {
        log.LogData("existingCharset", getCharsetName());
    }
    if (encoding_.empty()) setContentTransferEncoding(isPlain ? "7bit" : "8bit", log);
}

void MimeMessage2::setBodyUrlEncoded(std::string_view charset) {
    const bool isUtf8 = charsetNameToCodePage(charset) == kCodePageUtf8;
    // Conversion comes before URL encoding, so that the escapes stand for bytes of the target
    // charset. The result is built apart because body is still being read.
    const std::string encoded = urlEncodeFormBody(isUtf8 ? body.text() : textToCharset(body.text(), charset).text());
    body.assign(asBytes(encoded));
}

// Acts on the label alone, and changes it afterwards so that the decoded body is no longer marked
// as uuencoded.
void MimeMessage2::uudecodeBody(LogBase& log) {
    if (!hasEncoding("X-UUencode")) return;
    body = uudecoded(body.text());
    setContentTransferEncoding("base64", log);
}

// Reverses the conversion to UTF-8 done when the body was set. The body comes back unchanged if it
// is not text or XML, or if its charset is unknown, UTF-8 or without a converter.
DataBuffer MimeMessage2::getBodyInCharset() const {
    const int codePage = getCharsetCodePage();
    const bool isHeldAsText = isText() || containsSubstring(getContentType(), "application/xml");
    if (!isHeldAsText || codePage == 0 || codePage == kCodePageUtf8 || !EncodingConvert::hasConverter(codePage)) {
        return body;
    }
    if (!isWellFormedUtf8(body.text())) return body;  // it was set as bytes, which a conversion would spoil
    DataBuffer bytes;
    // ASCII has no place for characters such as an e with an acute accent, so ISO-8859-1, which
    // contains ASCII, is used in its stead.
    getConvertedCp(body.text(), codePage == kCodePageAscii ? kCodePageLatin1 : codePage, bytes);
    return bytes;
}

}  // namespace vantrel
