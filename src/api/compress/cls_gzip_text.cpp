// The methods of Gzip that take or give text.
#include "api/compress/cls_gzip.h"
#include "api/compress/transfer_frame.h"
#include "compress/deflate/vantrel_deflate.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/charset_sniff.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "text/charset/cls_encode.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr std::string_view kXfdlDefaultCharset = "windows-1252";

// Makes the text, converted into `bytes`, the source of the call.
bool fromText(TransferFrame& call, std::string_view text, std::string_view charset, DataBuffer& bytes) {
    return convertInputToCharsetName(charset, text, bytes, false, call.log()) && call.fromMemory(bytes);
}

// Text that does not decode is left for the decompression to refuse.
DataBuffer decodeLeniently(std::string_view encoded, std::string_view encoding, LogBase& log) {
    DataBuffer bytes;
    _clsEncode(encoding).decodeToBinary(encoded, bytes, false, log);
    return bytes;
}

// The "asc-gzip" form is a row of zlib streams, each behind its compressed and its plain length (16 bits, big-endian).
bool inflateAscGzip(ByteView blocks, DataBuffer& out, LogBase& log) {
    constexpr size_t kZlibHeaderSize = 2;
    if (blocks.empty()) return false;
    while (!blocks.empty()) {
        const ByteView lengths = takeFront(blocks, 4);
        if (lengths.size() < 2) return log.fail("Failed to get compressed len (asc-gzip)");
        if (lengths.size() < 4) return log.fail("Failed to get uncompressed len (asc-gzip)");
        const size_t size = loadBe16(lengths.data());
        if (size == 0) return log.fail("memory allocation failed (asc-gzip).");
        const ByteView block = takeFront(blocks, size);
        if (block.size() < size) return log.fail("Failed to get compressed data (asc-gzip).");
        if (size < kZlibHeaderSize ||
            !VantrelDeflate::inflateDb(DeflateFormat::Raw, block.subspan(kZlibHeaderSize), out, log)) {
            return log.fail("Failed to inflate asc-gzip");
        }
    }
    return true;
}

std::string readXfdlDocument(ByteView document, LogBase& log) {
    std::string_view charset = getXmlDeclEncoding(asText(document));
    if (containsSubstringNoCase(charset, "gzip")) charset = {};
    if (document.size() > 3 && asText(document).starts_with(asText(byteOrderMark(kCodePageUtf8)))) charset = "utf-8";
    if (!charset.empty()) log.LogData("charset", charset);
    log.LogDataLong("ungzippedSize", document.size());
    std::string text = textFromCharset(document, charset.empty() ? kXfdlDefaultCharset : charset);
    return text.empty() ? textFromCharset(document, kXfdlDefaultCharset) : text;
}

}  // namespace

bool ClsGzip::CompressString(Text text, Text charset, DataBuffer& out) {
    TransferFrame call(*this, "CompressString");
    DataBuffer bytes;
    return call.finish(fromText(call, text, charset, bytes) && call.toMemory(out) && writeGzipMember(call));
}

bool ClsGzip::CompressStringToFile(Text text, Text charset, Text outPath) {
    TransferFrame call(*this, "CompressStringToFile");
    DataBuffer bytes;
    return call.finish(call.toFile(outPath) && fromText(call, text, charset, bytes) && writeGzipMember(call));
}

bool ClsGzip::CompressStringENC(Text text, Text charset, Text encoding, std::string& out) {
    TransferFrame call(*this, "CompressStringENC");
    LogBase& log = call.log();
    const auto compressStringENC = [&] {
        LogContextExitor context(log, "compressStringENC");
        log.LogData("charset", charset);
        log.LogData("encoding", encoding);
        log.LogDataLong("inStringLen", text.size());
        DataBuffer bytes;
        if (!fromText(call, text, charset, bytes)) return false;
        log.LogDataLong("preppedLen", bytes.size());
        DataBuffer member;
        if (!call.toMemory(member) || !writeGzipMember(call)) return false;
        log.LogDataLong("gzipOutNumBytes", member.size());
        return _clsEncode(encoding).encodeBinary(member, out, false, log);
    };
    return call.finish(compressStringENC());
}

bool ClsGzip::UncompressString(ByteView data, Text charset, std::string& out) {
    TransferFrame call(*this, "UncompressString");
    return call.finish(call.fromMemory(data) && uncompressToText(call, charset, "Invalid compressed data (B)", out));
}

bool ClsGzip::UncompressFileToString(Text inPath, Text charset, std::string& out) {
    TransferFrame call(*this, "UncompressFileToString");
    return call.finish(call.fromFile(inPath) && uncompressToText(call, charset, "Invalid compressed data (C)", out));
}

bool ClsGzip::UncompressStringENC(Text encoded, Text charset, Text encoding, std::string& out) {
    TransferFrame call(*this, "UncompressStringENC");
    LogBase& log = call.log();
    LogContextExitor context(log, "uncompressStringENC");
    const DataBuffer members = decodeLeniently(encoded, encoding, log);
    if (log.verbose()) {
        log.LogData("charset", charset);
        log.LogData("encoding", encoding);
        log.LogDataLong("inStringLen", encoded.size());
        log.LogDataLong("decodedSize", members.size());
    }
    DataBuffer bytes;
    if (!(call.fromMemory(members) && call.toMemory(bytes) && readGzipMembers(call))) {
        return log.fail("Invalid compressed data.");
    }
    if (equalsIgnoreCase(charset, "utf-8")) {
        out = withoutUtf8Bom(bytes.text());
    } else {
        appendTextUpToZero(bytes, charset, out, log);
    }
    if (log.verbose()) {
        log.LogDataLong("ungzipOutNumBytes", bytes.size());
        log.LogDataLong("outStrUtf8Size", out.size());
    }
    return true;
}

bool ClsGzip::DeflateStringENC(Text text, Text charset, Text encoding, std::string& out) {
    MethodFrame call(*this, "DeflateStringENC");
    LogBase& log = call.log();
    log.LogData("charset", charset);
    log.LogData("encoding", encoding);
    DataBuffer bytes;
    if (!convertInputToCharsetName(charset, text, bytes, false, log)) return call.finish(false);
    log.LogDataLong("inputLen", bytes.size());
    DataBuffer deflated;
    return call.finish(VantrelDeflate::deflateDb(DeflateFormat::Raw, bytes, deflated, level_, log) &&
                       _clsEncode(encoding).encodeBinary(deflated, out, false, log));
}

bool ClsGzip::InflateStringENC(Text encoded, Text charset, Text encoding, std::string& out) {
    MethodFrame call(*this, "InflateStringENC");
    LogBase& log = call.log();
    DataBuffer bytes;
    if (!VantrelDeflate::inflateDb(DeflateFormat::Raw, decodeLeniently(encoded, encoding, log), bytes, log)) {
        return log.fail("Invalid compressed data (A)");
    }
    appendTextUpToZero(bytes, charset, out, log);
    return true;
}

bool ClsGzip::Encode(ByteView data, Text encoding, std::string& out) {
    MethodFrame call(*this, "Encode");
    LogNull quiet;
    return call.finish(_clsEncode(encoding).encodeBinary(data, out, false, quiet));
}

bool ClsGzip::Decode(Text encoded, Text encoding, DataBuffer& out) {
    MethodFrame call(*this, "Decode");
    LogNull quiet;
    return call.finish(_clsEncode(encoding).decodeToBinary(encoded, out, false, quiet));
}

bool ClsGzip::XfdlToXml(Text xfdl, std::string& out) {
    TransferFrame call(*this, "XfdlToXml");
    LogBase& log = call.log();
    const size_t lineFeed = xfdl.find('\n');
    if (lineFeed == Text::npos) log.LogInfo("No LF found?");
    const size_t payloadStart = lineFeed == Text::npos ? 0 : lineFeed + 1;
    const Text firstLine = trimmed(xfdl.substr(0, payloadStart));
    log.LogData("firstLine", firstLine);
    const DataBuffer payload = decodeBase64(xfdl.substr(payloadStart));
    log.LogDataLong("decodedSize", payload.size());

    DataBuffer document;
    const bool ok = containsSubstringNoCase(firstLine, "asc-gzip")
                        ? inflateAscGzip(payload, document, log)
                        : call.fromMemory(payload) && call.toMemory(document) && readGzipMembers(call);
    if (ok) out = readXfdlDocument(document, log);
    return call.finish(ok);
}

bool ClsGzip::uncompressToText(TransferFrame& call, Text charset, Text failure, std::string& out) {
    DataBuffer bytes;
    if (!call.toMemory(bytes) || !readGzipMembers(call)) return call.log().fail(failure);
    appendTextUpToZero(bytes, charset, out, call.log());
    return true;
}

}  // namespace vantrel
