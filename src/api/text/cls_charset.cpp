#include "api/text/cls_charset.h"

#include <algorithm>

#include "core/charset_sniff.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/unicode_text.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/temp_file.h"
#include "text/charset/text_files.h"
#include "text/encoding/quoted_printable.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

using enum MethodFrame::Header;

constexpr uint64_t kSmallestStreamedFile = 10'000'000;
constexpr size_t kSampleSize = 16;

std::string asGroupedHex(ByteView bytes) {
    std::string text;
    appendHexGrouped(text, bytes);
    return text;
}

std::string asUnbrokenQuotedPrintable(ByteView bytes) {
    constexpr size_t kEndlessLine = 9'999'999;
    std::string text;
    encodeQuotedPrintable(bytes, text, kEndlessLine);
    return text;
}

DataBuffer asUtf16(std::string_view text) {
    DataBuffer units;
    appendUtf16Bytes(units, text, std::endian::little);
    return units;
}

// In either byte order.
bool fileHasMark(std::string_view path, int codePage) {
    DataBuffer start;
    LogNull log;
    if (!loadFileChunk(path, 0, byteOrderMark(codePage).size(), start, log)) return false;
    ByteView rest = start;
    EncodingConvert::takeByteOrderMark(codePage, rest);
    return rest.empty();
}

}  // namespace

void ClsCharset::NamedCharset::set(std::string_view newName) {
    const int newCodePage = charsetNameToCodePage(newName);
    if (newCodePage != 0) *this = {std::string(newName), newCodePage};
}

std::string ClsCharset::get_LastInputAsHex() const {
    return asGroupedHex(lastInput_);
}

std::string ClsCharset::get_LastOutputAsHex() const {
    return asGroupedHex(lastOutput_);
}

std::string ClsCharset::get_LastInputAsQP() const {
    return asUnbrokenQuotedPrintable(lastInput_);
}

std::string ClsCharset::get_LastOutputAsQP() const {
    return asUnbrokenQuotedPrintable(lastOutput_);
}

void ClsCharset::SetErrorString(std::string_view text, std::string_view charset) {
    LogNull log;
    errorBytes_.clear();
    EncodingConvert().EncConvert(kCodePageUtf16Le, charsetNameToCodePage(charset), asUtf16(text), errorBytes_, log);
}

bool ClsCharset::ConvertData(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "ConvertData", VersionOnly);
    LogBase& log = call.log();
    log.LogDataLong("fromCodePage", from_.codePage);
    log.LogDataLong("toCodePage", to_.codePage);
    DataBuffer narrowed;
    if (expectsSingleBytes()) narrowIfWide(data, narrowed);
    log.LogDataLong("numBytes", data.size());
    log.LogDataLong("errorAction", ErrorAction);
    log.LogDataLong("altToCodePage", alternate_.codePage);
    if (errorBytes_.empty()) {
        log.LogInfo("No default bytes");
    } else {
        LogDataQpBinary(log, "defaultBytesQP", errorBytes_);
    }

    const bool complete = convertAndRemember(from_.codePage, to_.codePage, data, out, log);
    log.LogDataLong("outSizeInBytes", out.size());
    if (!complete) {
        logCharsets(log);
        logLostCharacters(1, log);
    }
    return complete;
}

bool ClsCharset::ConvertFromUnicode(std::string_view text, DataBuffer& out) {
    MethodFrame call(*this, "ConvertFromUnicode", VersionOnly);
    return call.finish(convertFromUtf16(asUtf16(text), out, call.log()));
}

bool ClsCharset::ConvertFromUtf16(ByteView utf16, DataBuffer& out) {
    MethodFrame call(*this, "ConvertFromUtf16", VersionOnly);
    return call.finish(convertFromUtf16(utf16, out, call.log()));
}

bool ClsCharset::ConvertToUnicode(ByteView data, std::string& out) {
    MethodFrame call(*this, "ConvertToUnicode", VersionOnly);
    DataBuffer utf16;
    const bool complete = convertToUtf16(data, utf16, call.log());
    out = utf16BytesToUtf8(utf16, std::endian::little);
    return call.finish(complete);
}

bool ClsCharset::ConvertToUtf16(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "ConvertToUtf16", VersionOnly);
    return call.finish(convertToUtf16(data, out, call.log()));
}

bool ClsCharset::ConvertFile(std::string_view inPath, std::string_view outPath) {
    MethodFrame call(*this, "ConvertFile");
    return call.finish(convertFile(inPath, outPath, true, call.log()));
}

bool ClsCharset::ConvertFileNoPreamble(std::string_view inPath, std::string_view outPath) {
    MethodFrame call(*this, "ConvertFileNoPreamble");
    return call.finish(convertFile(inPath, outPath, false, call.log()));
}

bool ClsCharset::VerifyData(std::string_view charset, ByteView data) {
    MethodFrame call(*this, "VerifyData");
    LogBase& log = call.log();
    log.LogData("charset", charset);
    if (!data.empty()) log.LogDataHexGrouped("hexSample", data.first(std::min(data.size(), kSampleSize)));
    lastInput_.assign(SaveLast ? data : ByteView());
    const int codePage = charsetNameToCodePage(charset);
    if (codePage == 0) return log.fail("Invalid charset name");
    return conforms(codePage, data, log) && call.finish(true);
}

bool ClsCharset::VerifyFile(std::string_view charset, std::string_view path) {
    MethodFrame call(*this, "VerifyFile");
    LogBase& log = call.log();
    if (const int codePage = charsetNameToCodePage(charset)) {
        DataBuffer data;
        if (!loadFileUtf8(path, data, log)) return false;
        lastInput_.assign(SaveLast ? data.view() : ByteView());
        if (conforms(codePage, data, log)) return call.finish(true);
    } else {
        log.LogError("Invalid charset name");
    }
    log.LogData("charset", charset);
    return false;
}

bool ClsCharset::ReadFile(std::string_view path, DataBuffer& out) {
    MethodFrame call(*this, "ReadFile");
    return loadFileUtf8(path, out, call.log()) || call.log().fail("Failed to read file");
}

bool ClsCharset::ReadFileToString(std::string_view path, std::string_view charset, std::string& out) {
    MethodFrame call(*this, "ReadFileToString");
    return call.finish(loadFileCharset(out, path, charset, call.log()));
}

bool ClsCharset::WriteFile(std::string_view path, ByteView data) {
    MethodFrame call(*this, "WriteFile");
    return writeFileUtf8(path, data, call.log());
}

bool ClsCharset::WriteStringToFile(std::string_view text, std::string_view path, std::string_view charset) {
    MethodFrame call(*this, "WriteStringToFile");
    call.log().LogData("path", path);
    call.log().LogData("charset", charset);
    return call.finish(saveToFile(text, path, charset, false, call.log()));
}

bool ClsCharset::CodePageToCharset(int codePage, std::string& out) const {
    out = codePageToCharsetName(codePage);
    return !out.empty();
}

std::string ClsCharset::LowerCase(std::string_view text) const {
    return lowerUtf8(text);
}

std::string ClsCharset::UpperCase(std::string_view text) const {
    return upperUtf8(text);
}

std::string ClsCharset::UrlDecodeStr(std::string_view text) const {
    return ansiToUtf8(urlDecodeSb(utf8ToAnsi(text)));
}

EncodingConvert ClsCharset::configuredConverter() const {
    EncodingConvert converter;
    converter.setErrorAction(static_cast<EncodingConvert::ErrorAction>(ErrorAction));
    converter.setAltToCodePage(alternate_.codePage);
    converter.setAltReplacement(errorBytes_);
    return converter;
}

bool ClsCharset::expectsSingleBytes() const {
    const std::string& name = from_.name;
    return name.starts_with("iso-2022-") || name.starts_with("iso-8859-") || name.starts_with("windows-") ||
           name == "utf-8" || name == "ascii" || name == "us-ascii";
}

// Undoes the widening of each byte to a UTF-16 unit, which happens to bytes that travel as a string.
bool ClsCharset::narrowIfWide(ByteView& data, DataBuffer& storage) {
    if (!isUtf16LeAscii(data)) return false;
    for (size_t at = 0; at < data.size(); at += 2) storage.appendChar(data[at]);
    data = storage;
    return true;
}

void ClsCharset::rememberInput(ByteView input) {
    lastInput_.assign(SaveLast ? input : ByteView());
    lastOutput_.clear();
}

void ClsCharset::rememberOutput(ByteView output) {
    if (SaveLast) lastOutput_.assign(output);
}

bool ClsCharset::convertAndRemember(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    if (log.verbose()) LogDataQpBinary(log, "incomingBytesQP", in);
    rememberInput(in);
    const bool complete = configuredConverter().EncConvert(from, to, in, out, log);
    rememberOutput(out);
    if (log.verbose()) LogDataQpBinary(log, "outputBytesQP", out);
    return complete;
}

void ClsCharset::logLostCharacters(int place, LogBase& log) const {
    log.LogError("Non-convertable characters may have been dropped or substituted (" + std::to_string(place) + ")");
}

void ClsCharset::logCharsets(LogBase& log) const {
    log.LogData("from_charset", from_.name);
    log.LogData("to_charset", to_.name);
}

bool ClsCharset::convertFromUtf16(ByteView utf16, DataBuffer& out, LogBase& log) {
    if (log.verbose()) log.LogDataLong("toCodePage", to_.codePage);
    const bool complete = convertAndRemember(kCodePageUtf16Le, to_.codePage, utf16, out, log);
    if (!complete) logLostCharacters(4, log);
    return complete;
}

bool ClsCharset::convertToUtf16(ByteView data, DataBuffer& out, LogBase& log) {
    int from = from_.codePage;
    if (from == kCodePageUtf16Le) from = EncodingConvert::takeByteOrderMark(from, data);
    const bool complete = convertAndRemember(from, kCodePageUtf16Le, data, out, log);
    if (!complete) logLostCharacters(3, log);
    return complete;
}

bool ClsCharset::convertFile(std::string_view inPath, std::string_view outPath, bool withMark, LogBase& log) {
    log.LogDataLong("FromCodePage", from_.codePage);
    log.LogDataLong("ToCodePage", to_.codePage);
    const auto size = FileSys::getFileSize64(inPath, log);
    if (!size) return log.fail("Failed to get file size.");
    log.LogDataLong("FileSize", *size);
    if (!checkCanConvert(from_.codePage, to_.codePage, log)) return false;

    ByteView mark = withMark ? byteOrderMark(to_.codePage) : ByteView();
    // A file that is merely copied brings its own mark along.
    if (from_.codePage == to_.codePage && fileHasMark(inPath, from_.codePage)) mark = {};
    return *size < kSmallestStreamedFile ? convertFileInMemory(inPath, outPath, mark, log)
                                         : streamFile(inPath, outPath, mark, log);
}

bool ClsCharset::convertFileInMemory(std::string_view inPath, std::string_view outPath, ByteView mark, LogBase& log) {
    DataBuffer input;
    if (!loadFileUtf8(inPath, input, log)) return log.fail("Failed to load input file");
    rememberInput(input);
    DataBuffer output(mark);
    if (!configuredConverter().EncConvert(from_.codePage, to_.codePage, input, output, log)) {
        logCharsets(log);
        log.LogData("filename", inPath);
        logLostCharacters(2, log);
    }
    rememberOutput(output.view().subspan(mark.size()));
    return writeFileUtf8(outPath, output, log) || log.fail("Failed to write output file");
}

bool ClsCharset::streamFile(std::string_view inPath, std::string_view outPath, ByteView mark, LogBase& log) {
    log.LogInfo("Streaming file...");
    _vnFileDataSource source;
    if (!source.openDataSourceFile(inPath, log)) return log.fail("Failed to open input file");
    ReplacementFile output;
    if (!output.open(outPath, log)) return log.fail("Failed to create output file");
    if (!output.writeBytes(mark, log) ||
        !configuredConverter().convertStream(from_.codePage, to_.codePage, source, output, log)) {
        return log.fail(source.position() < source.size() ? "Failed to read complete file"
                                                          : "Failed to write output file");
    }
    source.closeFile();
    return output.commit(log) || log.fail("Failed to write output file");
}

bool ClsCharset::conforms(int codePage, ByteView data, LogBase& log) const {
    EncodingConvert converter = configuredConverter();
    DataBuffer utf16;
    if (converter.EncConvert(codePage, kCodePageUtf16Le, data, utf16, log) && !converter.wasImperfect()) return true;
    return log.fail("Data does not conform to charset");
}

}  // namespace vantrel
