/*
 * Compresses files, memory and text to .Z data with LZW and turns such data back. Each public
 * method builds a TransferFrame, names a source and then a target on it, and passes it on to a
 * codec; the links of an && chain run in that order and stop at the first failure. The ways back
 * to plain files, memory and text go through uncompress, which starts over with a gzip decoder
 * when LZW fails. UnTarZ instead feeds the LZW decoder into a tar extractor.
 */
#include "api/compress/cls_unix_compress.h"

#include "api/compress/transfer_frame.h"
#include "archive/tar/untar.h"
#include "compress/gzip/gzip_decoder.h"
#include "compress/lzw/lzw.h"
#include "fs/dir_auto_create.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

// Source and target must already be set on the call, so this stands last in the chains that use
// it.
bool compress(TransferFrame& call) {
    return call.finish(call.run(*makeLzwEncoder(LzwMagic::Present)));
}

// A failed conversion is closed with finish(false) here, so a caller can put this first in its &&
// chain and simply return the result.
bool convertWithByteOrderMark(TransferFrame& call, std::string_view text, std::string_view charset, DataBuffer& bytes) {
    return convertInputToCharset(_vnCharset(charset), text, bytes, true, false, call.log()) || call.finish(false);
}

// `failure` is the method's own line for data that is not in the .Z format.
bool uncompress(TransferFrame& call, std::string_view failure) {
    LogBase& log = call.log();
    // The codec runs without call.run here, and close(true) follows only on success: after a
    // failure the same source and output are needed again for gzip.
    if (runCodec(*makeLzwDecoder(LzwMagic::Present), call.source(), call.output(), log))
        return call.finish(call.close(true));
    // Logged before the second try, so this line also stands in the log of a call that then
    // succeeds with gzip.
    log.LogError(failure);
    // The failed decoder may have read input and written output, so both go back to their start;
    // otherwise gzip would begin in the middle of the data or follow leftover bytes.
    if (!call.source().seekAbsolute(0, log) || !call.output().resetOutput(log)) return call.finish(false);

    log.LogInfo("Checking to see if this is really GZip data..");
    GzipDecoder gzip(GzipDialect::Tolerant);
    if (!call.run(gzip)) return call.finish(false);
    log.LogInfo("Successfully ungzipped data.");
    return call.finish(true);
}

// Decodes into a buffer of its own first, so that the caller's string is left as it was when
// decompression fails.
bool uncompressToText(TransferFrame& call, std::string_view failure, std::string_view charset, std::string& out) {
    DataBuffer bytes;
    if (!call.toMemory(bytes) || !uncompress(call, failure)) return false;
    appendTextUpToZero(bytes, charset, out, call.log());
    return true;
}

}  // namespace

bool ClsUnixCompress::CompressFile(std::string_view inPath, std::string_view outPath) {
    TransferFrame call(*this, "CompressFile");
    call.log().LogData("inputFile", inPath);
    call.log().LogData("outputFile", outPath);
    return call.fromFile(inPath) && call.toFile(compressedPathFor(inPath, outPath, ".Z")) && compress(call);
}

bool ClsUnixCompress::CompressFileToMem(std::string_view inPath, DataBuffer& out) {
    TransferFrame call(*this, "CompressFileToMem");
    return call.fromFile(inPath) && call.toMemory(out) && compress(call);
}

bool ClsUnixCompress::CompressMemory(ByteView data, DataBuffer& out) {
    TransferFrame call(*this, "CompressMemory");
    return call.fromMemory(data) && call.toMemory(out) && compress(call);
}

bool ClsUnixCompress::CompressMemToFile(ByteView data, std::string_view outPath) {
    TransferFrame call(*this, "CompressMemToFile");
    return call.fromMemory(data) && call.toFile(outPath) && compress(call);
}

bool ClsUnixCompress::CompressString(std::string_view text, std::string_view charset, DataBuffer& out) {
    TransferFrame call(*this, "CompressString");
    DataBuffer bytes;
    // The conversion has to come before fromMemory, because the buffer is empty until then.
    return convertWithByteOrderMark(call, text, charset, bytes) && call.fromMemory(bytes) && call.toMemory(out) &&
           call.run(*makeLzwEncoder(LzwMagic::Present));
}

bool ClsUnixCompress::CompressStringToFile(std::string_view text, std::string_view charset, std::string_view outPath) {
    TransferFrame call(*this, "CompressStringToFile");
    DataBuffer bytes;
    return convertWithByteOrderMark(call, text, charset, bytes) && call.fromMemory(bytes) && call.toFile(outPath) &&
           compress(call);
}

bool ClsUnixCompress::UncompressFile(std::string_view inPath, std::string_view outPath) {
    TransferFrame call(*this, "UncompressFile");
    call.log().LogData("inPath", inPath);
    call.log().LogData("outPath", outPath);
    // The number in the message differs for each method that decompresses, so the log line shows
    // which one failed.
    return call.fromFile(inPath) && call.toFile(uncompressedPathFor(inPath, outPath)) &&
           uncompress(call, "Invalid compressed data (6)");
}

// Decodes and extracts in one pass, with no target set on the call. It does not go through
// uncompress, so there is no second try as gzip.
bool ClsUnixCompress::UnTarZ(std::string_view inPath, std::string_view untarRoot, bool noAbsolute) {
    TransferFrame call(*this, "UnTarZ");
    call.log().LogData("inPath", inPath);
    call.log().LogData("untarRoot", untarRoot);
    call.log().LogDataLong("bNoAbsolute", noAbsolute);
    // The root directory has to be there before extraction, and it is asked for only after
    // fromFile has succeeded.
    if (!call.fromFile(inPath) || !DirAutoCreate::ensureDir(untarRoot, call.log())) return false;
    TarExtractor tar({.directory = std::string(untarRoot), .noAbsolutePaths = noAbsolute}, {},
                     call.progress().events());
    return call.finish(tar.readThrough(*makeLzwDecoder(LzwMagic::Present), call.source(), "Invalid compressed data (7)",
                                       "Untar failed, possible corrupt .Z file.", call.log()));
}

bool ClsUnixCompress::UncompressFileToMem(std::string_view inPath, DataBuffer& out) {
    TransferFrame call(*this, "UncompressFileToMem");
    return call.fromFile(inPath) && call.toMemory(out) && uncompress(call, "Invalid compressed data (2)");
}

bool ClsUnixCompress::UncompressFileToString(std::string_view inPath, std::string_view charset, std::string& out) {
    TransferFrame call(*this, "UncompressFileToString");
    call.log().LogData("inPath", inPath);
    call.log().LogData("charset", charset);
    return call.fromFile(inPath) && uncompressToText(call, "Invalid compressed data (1)", charset, out);
}

bool ClsUnixCompress::UncompressMemory(ByteView data, DataBuffer& out) {
    TransferFrame call(*this, "UncompressMemory");
    return call.fromMemory(data) && call.toMemory(out) && uncompress(call, "Invalid compressed data (5)");
}

bool ClsUnixCompress::UncompressMemToFile(ByteView data, std::string_view outPath) {
    TransferFrame call(*this, "UncompressMemToFile");
    call.log().LogData("outPath", outPath);
    return call.fromMemory(data) && call.toFile(outPath) && uncompress(call, "Invalid compressed data (4)");
}

bool ClsUnixCompress::UncompressString(ByteView data, std::string_view charset, std::string& out) {
    TransferFrame call(*this, "UncompressString");
    return call.fromMemory(data) && uncompressToText(call, "Invalid compressed data (3)", charset, out);
}

}  // namespace vantrel
