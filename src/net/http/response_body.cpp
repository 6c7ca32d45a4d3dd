/*
 * Turns a received body into what the caller can use: first unpacked from gzip, in memory or in a
 * file, then, for text, converted to UTF-8. Unpacking goes by the response header and the leading
 * bytes together, and reports success when there is nothing to do. Conversion settles the kind of
 * text, then its charset, then converts, and a final repair makes the result well-formed. It has
 * no failure result: a body that is not text is logged and still returned as a string.
 */
#include "net/http/response_body.h"

#include "compress/gzip/gzip.h"
#include "core/ascii.h"
#include "core/data_source.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/name_list.h"
#include "core/output.h"
#include "core/progress_monitor.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "net/http/response_header.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kOtherGzipMagic = "\x12\x4B";
constexpr size_t kGzipHeaderSize = 10;
constexpr size_t kSniffedBytes = 1024;
constexpr size_t kLoggedBytes = 2048;

enum class TextKind { binary, plain, html, xml, json };

// A Content-Type decides alone if there is one; the first 1024 bytes are searched only without it.
// "application/json" gives json, "application/x-javascript" plain, and "application/octet-stream"
// binary.
TextKind kindOf(std::string_view body, std::string_view contentType) {
    if (contentType.empty()) {
        const std::string_view start = body.substr(0, kSniffedBytes);
        if (containsSubstring(start, "<?xml")) return TextKind::xml;
        return containsSubstring(start, "<!DOCTYPE HTML") ? TextKind::html : TextKind::binary;
    }
    if (!beginsWithIgnoreCase(contentType, "text/") &&
        !equalsAnyIgnoreCase(contentType, {"application/xml", "application/json", "application/x-javascript"})) {
        return TextKind::binary;
    }
    // Tested before xml, so that a type naming both, such as "text/xhtml+xml", counts as HTML.
    if (containsSubstringNoCase(contentType, "html")) return TextKind::html;
    if (containsSubstringNoCase(contentType, "xml")) return TextKind::xml;
    return containsSubstringNoCase(contentType, "json") ? TextKind::json : TextKind::plain;
}

/// An XML body that names its own encoding is converted on the way.
std::string findCharset(std::string& body, TextKind kind, const HttpResponseHeader& header, LogBase& log) {
    std::string charset(header.getCharset());
    if (!charset.empty()) {
        log.LogData("responseHdrCharset", charset);
    } else if (kind == TextKind::json) {
        charset = "utf-8";
    } else if (kind == TextKind::html && !is7bit(body)) {
        charset = _vnHtmlHelp::getCharset(body);
        log.LogData("htmlCharset", charset);
    } else if (kind == TextKind::xml && !is7bit(body)) {
        DataBuffer document(asBytes(body));
        convertXmlToUtf8(document, log);
        body = document.text();
        // The body has just been converted, so naming any other charset here would have it
        // converted twice.
        charset = "utf-8";
    }
    // A preamble outranks whatever was found above, even the charset of the response header.
    if (body.size() > kUtf8Bom.size() && body.starts_with(kUtf8Bom)) {
        log.LogInfo("Response begins with utf-8 preamble.");
        return "utf-8";
    }
    if (!charset.empty()) return charset;
    log.LogInfo("No charset specified, assuming Windows-1252");
    // Also reached by 7-bit HTML and XML, where the guess does no harm: convertToUtf8 leaves such
    // text as it is.
    return "windows-1252";
}

void convertToUtf8(std::string& body, int codePage, LogBase& log) {
    if (codePage == kCodePageUtf8 || codePage == kCodePageAscii) return;
    log.LogInfo("Converting to utf-8 charset.");
    log.LogDataLong("fromCodePage", codePage);
    // The converters drop zero bytes, which are spaces here.
    if (!isUtf16(codePage) && !isUtf32(codePage)) replaceChar(body, '\0', ' ');
    // These code pages agree with UTF-8 on 7-bit bytes. Others need not: ISO-2022-JP writes
    // Japanese in 7-bit bytes and must still be converted.
    if (isWindowsOrIso8859(codePage) && is7bit(body)) return;
    std::string converted = body;
    convertEncoding(converted, codePage, kCodePageUtf8, log);
    // An empty result means that nothing could be converted, and the unconverted text is worth
    // more than none.
    if (!converted.empty()) body = std::move(converted);
}

/// Refuses to grow past a size, so that a small compressed body cannot fill the memory.
class BoundedOutput final : public _vnOutput {
public:
    BoundedOutput(DataBuffer& target, uint64_t maxSize) : target_(target), maxSize_(maxSize) {}

    bool exceeded() const { return exceeded_; }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override {
        // The test comes before the append, so the target stays within the limit: with 900 bytes
        // held and a limit of 1000, a block of 200 is refused whole. A limit of 0 means none.
        if (maxSize_ != 0 && target_.size() + bytes.size() > maxSize_) {
            exceeded_ = true;
            log.LogError("Response body larger than MaxResponseSize property set by application.");
            log.LogDataLong("MaxResponseSize", maxSize_);
            return false;
        }
        target_.append(bytes);
        return true;
    }

    DataBuffer& target_;
    uint64_t maxSize_;
    bool exceeded_ = false;
};

}  // namespace

bool checkUngzipResponse(DataBuffer& body, const HttpResponseHeader& header, uint64_t maxSize,
                         ProgressMonitor& progress, LogBase& log) {
    // The fixed part of a gzip header takes 10 bytes, so a body no longer than that holds no
    // compressed data.
    if (body.size() <= kGzipHeaderSize) return true;
    if (!body.text().starts_with(kGzipMagic) && !body.text().starts_with(kOtherGzipMagic)) return true;
    // The leading bytes alone are not enough: a gzip file served as "application/octet-stream" is
    // content and stays packed.
    if (!containsSubstringNoCase(header.fields.valueOf("Content-Encoding"), "gzip") &&
        !containsSubstringNoCase(header.contentType(), "gzip")) {
        return true;
    }
    LogContextExitor context(log, "checkUngzipResponse");
    log.LogInfo("decompressing GZIP response...");
    progress.progressInfo("HttpInfo", "UnGzipping response data");
    DataBuffer inflated;
    BoundedOutput output(inflated, maxSize);
    _vnMemoryDataSource source(body);
    if (!Gzip::unGzipSource(source, output, log)) return log.fail("Failed to ungzip response data.");
    progress.progressInfoInt("UnGzippedLength", static_cast<int64_t>(inflated.size()));
    // Replaced only after all of it was unpacked, so a failure leaves the compressed body in
    // place.
    body = std::move(inflated);
    return true;
}

bool ungzipResponseFile(std::string_view path, uint64_t offset, const HttpResponseHeader& header, LogBase& log) {
    if (!header.isGzipEncoded()) return true;
    DataBuffer start;
    LogNull quiet;
    // Looks at `offset`, not at the start of the file, because the response may follow older
    // content. A failed read, as with a file that is too short, counts as nothing to unpack and is
    // kept out of the log.
    if (!loadFileChunk(path, offset, kGzipMagic.size(), start, quiet) || start.text() != kGzipMagic) return true;
    return Gzip::inPlaceUnGzipFile(path, offset, log);
}

std::string convertResponseBodyToUtf8(ByteView body, const HttpResponseHeader& header, LogBase& log) {
    if (body.empty()) return {};
    LogContextExitor context(log, "convertResponseBodyToUtf8");
    if (log.verbose()) {
        log.LogDataLong("responseBodySize", body.size());
        log.LogInfo("Logging up to 2048 bytes of the response in quoted-printable format:");
        LogDataQP(log, "responseQP", body.first(std::min(body.size(), kLoggedBytes)));
        log.LogData("responseContentType", header.contentType());
    }
    std::string text(asText(body));
    const TextKind kind = kindOf(text, header.contentType());
    if (kind == TextKind::binary) {
        log.LogError("HTTP response body was binary (not text)");
    } else {
        const int codePage = charsetNameToCodePage(findCharset(text, kind, header, log));
        convertToUtf8(text, codePage, log);
    }
    // Has to follow the conversion, which still needs the zero bytes of UTF-16 and UTF-32. It also
    // covers binary bodies, which skip the conversion.
    replaceChar(text, '\0', ' ');
    if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
    return repairedUtf8(std::move(text));
}

std::string repairedUtf8(std::string text) {
    if (isWellFormedUtf8(text)) return text;
    std::string repaired;
    repaired.reserve(text.size());
    // nextCodePoint moves `position` on, which is what ends the loop.
    for (size_t position = 0; position < text.size();) appendUtf8(repaired, nextCodePoint(text, position));
    return repaired;
}

}  // namespace vantrel
