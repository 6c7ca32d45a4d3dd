/*
 * Finds the charset that an HTML document declares, converts documents to the charset of to_, and
 * turns characters into entities or back. ConvertHtml and ConvertHtmlFile meet in convertHtml,
 * which rewrites a copy of the document; HtmlEntityDecodeFile picks its source code page with
 * codePageOfHtml and passes through UTF-8 text on its way to the target. The converting methods
 * read to_, and from_ where the source charset matters, so both have to be set before the call.
 */
#include "api/text/cls_charset.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "core/html_entities.h"
#include "core/string_number.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

// ASCII passes through unchanged, "&" and "<" included, so the result is not escaped markup. With
// prefix "&#" and radix 10, U+00E9 becomes "&#233;".
std::string withNumericReferences(std::string_view text, std::string_view prefix, int radix) {
    std::string encoded;
    for (const char16_t unit : utf8ToUtf16(text)) {
        if (unit < 0x80) {
            encoded += static_cast<char>(unit);
        } else {
            encoded.append(prefix).append(zeroPadded(unit, 1, radix)).append(";");
        }
    }
    return encoded;
}

}  // namespace

bool ClsCharset::GetHtmlCharset(ByteView html, std::string& out) {
    const MethodFrame call(*this, "GetHtmlCharset");
    // out is overwritten even when no charset is found; it is then empty and the result is false.
    out = _vnHtmlHelp::getCharset(asText(html));
    return !out.empty();
}

bool ClsCharset::GetHtmlFileCharset(std::string_view path, std::string& out) {
    MethodFrame call(*this, "GetHtmlFileCharset");
    DataBuffer html;
    if (!loadFileUtf8(path, html, call.log())) return call.log().fail("Failed to read HTML file");
    out = _vnHtmlHelp::getCharset(html.text());
    call.log().LogData("charset", out);
    return !out.empty();
}

bool ClsCharset::ConvertHtml(ByteView html, DataBuffer& out) {
    MethodFrame call(*this, "ConvertHtml");
    std::string fromCharset;
    return call.finish(convertHtml(html, out, fromCharset, call.log()));
}

bool ClsCharset::ConvertHtmlFile(std::string_view inPath, std::string_view outPath) {
    MethodFrame call(*this, "ConvertHtmlFile");
    LogBase& log = call.log();
    log.LogData("inFilename", inPath);
    log.LogData("outFilename", outPath);
    DataBuffer html;
    if (!loadFileUtf8(inPath, html, log)) return log.fail("Failed to load input file");
    // An empty file counts as a failure, and the check comes before anything is written to
    // outPath.
    if (html.empty()) {
        log.LogError("HTML file is empty.");
        log.LogData("html_file", inPath);
        return false;
    }

    DataBuffer converted;
    std::string fromCharset;
    const bool succeeded = convertHtml(html, converted, fromCharset, log);
    // Logged before the result is tested, so that a failed conversion also shows what convertHtml
    // left in fromCharset.
    log.LogData("fromCharset", fromCharset);
    if (!succeeded) {
        log.LogData("to_charset", to_.name);
        log.LogData("filename", inPath);
        return log.fail("ConvertHtmlFile method failed.");
    }
    // Writing starts only after the whole conversion has succeeded, so a failed one leaves an
    // existing file at outPath as it was.
    if (writeFileUtf8(outPath, converted, log)) return call.finish(true);
    log.LogData("filename", outPath);
    return log.fail("Failed to write output file");
}

bool ClsCharset::HtmlEntityDecode(ByteView html, DataBuffer& out) {
    MethodFrame call(*this, "HtmlEntityDecode");
    DataBuffer narrowed;
    // narrowed is not read directly: narrowIfWide can make html refer to it, so it must live as
    // long as html is used.
    if (expectsSingleBytes()) narrowIfWide(html, narrowed);
    rememberInput(html);
    if (!checkCanConvert(kCodePageUtf8, to_.codePage, call.log())) return call.finish(false);

    // The bytes are taken as ANSI. The first pass edits this copy in place; the second wants UTF-8
    // and writes in the code page of to_, hence the conversion between them.
    std::string ansi(asText(html));
    htmlEntityDecodeAnsi(ansi);
    _vnHtmlHelp::decodeNumericEntities(ansiToUtf8(ansi), out, to_.codePage, call.log());
    rememberOutput(out);
    return call.finish(true);
}

bool ClsCharset::HtmlEntityDecodeFile(std::string_view inPath, std::string_view outPath) {
    MethodFrame call(*this, "HtmlEntityDecodeFile");
    LogBase& log = call.log();
    if (!FileSys::getFileSize64(inPath, log)) return call.fail("Failed to get file size.");
    log.LogDataLong("toCodePage", to_.codePage);
    DataBuffer html;
    if (!loadFileUtf8(inPath, html, log)) return call.fail("Failed to load input file");
    rememberInput(html);

    const int from = codePageOfHtml(html, log);
    // The text passes through UTF-8, so both legs must be possible: source to UTF-8, and UTF-8 to
    // the target.
    if (!checkCanConvert(from, kCodePageUtf8, log) || !checkCanConvert(kCodePageUtf8, to_.codePage, log)) {
        return call.finish(false);
    }
    std::string text;
    bytesToText(from, html, text, log);
    htmlEntityDecode(text);
    // The mark has to be in the buffer before the decoded text is added behind it. The remembered
    // output leaves it out: with a two-byte mark, it starts at offset 2.
    const ByteView mark = byteOrderMark(to_.codePage);
    DataBuffer output(mark);
    _vnHtmlHelp::decodeNumericEntities(text, output, to_.codePage, log);
    rememberOutput(output.view().subspan(mark.size()));
    return call.finish(writeFileUtf8(outPath, output, log) || log.fail("Failed to write output file"));
}

std::string ClsCharset::HtmlDecodeToStr(std::string_view html) {
    MethodFrame call(*this, "HtmlDecodeToStr");
    std::string text(html);
    decodeHtmlEntities(text);
    call.finish(true);
    return text;
}

std::string ClsCharset::EntityEncodeDec(std::string_view text) const {
    return withNumericReferences(text, "&#", 10);
}

std::string ClsCharset::EntityEncodeHex(std::string_view text) const {
    return withNumericReferences(text, "&#x", 16);
}

bool ClsCharset::convertHtml(ByteView html, DataBuffer& out, std::string& fromCharset, LogBase& log) {
    log.LogData("toCharset", to_.name);
    DataBuffer narrowed;
    // What is left of UTF-16 without its zero bytes is Latin-1.
    const bool nowLatin1 = narrowIfWide(html, narrowed) && from_.codePage == kCodePageUtf16Le;
    rememberInput(html);
    // The conversion works in place on this copy, and out is replaced only after it succeeds.
    DataBuffer document(html);
    if (!_vnHtmlHelp::convertHtml(document, to_.name, nowLatin1 ? "iso-8859-1" : from_.name, fromCharset, log)) {
        return false;
    }
    out = std::move(document);
    rememberOutput(out);
    return true;
}

// A charset declared in the document wins over from_, which serves only when none is declared. A
// declared name is looked up as it stands, with no second try through from_.
int ClsCharset::codePageOfHtml(ByteView html, LogBase& log) const {
    const std::string declared = _vnHtmlHelp::getCharset(asText(html));
    if (!declared.empty()) {
        log.LogData("HtmlCharset", declared);
        return charsetNameToCodePage(declared);
    }
    log.LogInfo("No charset META tag found in HTML. Using FromCharset");
    log.LogDataLong("fromCodePage", from_.codePage);
    return from_.codePage;
}

}  // namespace vantrel
