/*
 * Compresses and decompresses bytes, text and files with the algorithm and level stored in
 * compressor_. Text is first converted to the bytes of charset_ and then compressed; the way back
 * decompresses first and then decodes the bytes through the same charset_. The ENC variants add a
 * binary-to-text encoding outside the compression. The object and file variants share one helper
 * each, which receives the direction as a pointer to a member function. Algorithm and charset must
 * therefore match on both sides of a round trip.
 */
#include "api/compress/cls_compression.h"

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "platform/clock.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

// One row serves both directions: get_Algorithm returns its name, and algorithmOfName matches a
// caller's text against the name or the fragment.
struct AlgorithmName {
    CompressionAlgorithm algorithm;
    std::string_view name;
    std::string_view fragment;  // selects the algorithm wherever it stands in a name; empty if only the name does
};

// In the order in which they are tried. Any other name means PPMd.
constexpr AlgorithmName kAlgorithmNames[] = {
    {CompressionAlgorithm::Deflate, "deflate", ""}, {CompressionAlgorithm::Zlib, "zlib", "zlib"},
    {CompressionAlgorithm::Bzip2, "bz2", "bz"},     {CompressionAlgorithm::None, "none", "none"},
    {CompressionAlgorithm::Lzw, "lzw", "lz"},
};

// The first matching row wins, and case is ignored. "BZIP2" contains "bz" and gives Bzip2. Deflate
// has no fragment and needs its full name, so "deflate64" matches no row and falls through to
// PPMd. A name that fits two rows takes the earlier one: "none-lz" gives None.
CompressionAlgorithm algorithmOfName(std::string_view name) {
    for (const AlgorithmName& row : kAlgorithmNames) {
        if (row.fragment.empty() ? equalsIgnoreCase(name, row.name) : containsSubstringNoCase(name, row.fragment)) {
            return row.algorithm;
        }
    }
    return CompressionAlgorithm::Ppmd;
}

}  // namespace

// Returns the table's spelling, not the text that was set: after "bzip2" it reads "bz2". Each name
// returned here selects the same algorithm again when passed to put_Algorithm.
std::string_view ClsCompression::get_Algorithm() const {
    for (const AlgorithmName& row : kAlgorithmNames) {
        if (row.algorithm == compressor_.algorithm) return row.name;
    }
    return "ppmd";
}

void ClsCompression::put_Algorithm(Text name) {
    // Blanks around the name are removed first, as the whole-name comparison for "deflate" would
    // otherwise fail on them.
    compressor_.algorithm = algorithmOfName(trimmed(name));
}

void ClsCompression::put_DeflateLevel(int level) {
    // Levels 0 to 9 are kept. Anything else, such as -1 or 12, becomes the default and is not
    // clamped to the nearest limit.
    compressor_.level = level >= 0 && level <= 9 ? level : kDefaultDeflateLevel;
}

bool ClsCompression::CompressBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "CompressBytes");
    call.log().LogDataLong("inSize", data.size());
    // The result is held back so that the output size is logged after a failure too.
    const bool ok = compress(call, data, out);
    call.log().LogDataLong("outSize", out.size());
    return call.finish(ok);
}

bool ClsCompression::CompressBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "CompressBytesENC");
    call.log().LogDataLong("InSize", data.size());
    DataBuffer compressed;
    // Encoding starts only once compression has succeeded, so out is not touched when compression
    // fails.
    return call.finish(compress(call, data, compressed) && encodeBinary(compressed, out, false, call.log()));
}

bool ClsCompression::CompressString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "CompressString");
    return call.finish(compressText(call, text, out));
}

bool ClsCompression::CompressStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "CompressStringENC");
    DataBuffer compressed;
    return call.finish(compressText(call, text, compressed) && encodeBinary(compressed, out, false, call.log()));
}

bool ClsCompression::CompressBd(ClsBinData& binData) {
    return transformBinData("CompressBd", &VantrelCompress::compressBytes, binData);
}

bool ClsCompression::CompressSb(ClsStringBuilder& text, ClsBinData& out) {
    MethodFrame call(*this, "CompressSb");
    DataBuffer bytes;
    // The compressor sees the text as bytes of the object's charset, so DecompressSb needs the
    // same charset to get the text back.
    return convertInputToCharset(charset_, text.text, bytes, false, true, call.log()) &&
           call.finish(compress(call, bytes, out.data));
}

bool ClsCompression::CompressFile(Text inPath, Text outPath) {
    return transformFile("CompressFile", &VantrelCompress::compressFile, inPath, outPath);
}

bool ClsCompression::DecompressBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "DecompressBytes");
    call.log().LogDataLong("InSize", data.size());
    const bool ok = decompress(call, data, out);
    call.log().LogDataLong("OutSize", out.size());
    return call.finish(ok);
}

bool ClsCompression::DecompressBytesENC(Text encoded, DataBuffer& out) {
    MethodFrame call(*this, "DecompressBytesENC");
    // The decoded buffer is a temporary that lives until the end of this statement, long enough
    // for the view that decompress takes of it.
    return call.finish(decompress(call, decodeInput(encoded, call.log()), out));
}

bool ClsCompression::DecompressString(ByteView data, std::string& out) {
    MethodFrame call(*this, "DecompressString");
    call.log().LogDataLong("InSize", data.size());
    DataBuffer bytes;
    // The output string is assigned only after this test, so a failed decompression leaves the
    // caller's text unchanged.
    if (!decompress(call, data, bytes)) return call.finish(false);
    out = charsetBytesToText(bytes, call.log());
    return call.finish(true);
}

bool ClsCompression::DecompressStringENC(Text encoded, std::string& out) {
    MethodFrame call(*this, "DecompressStringENC");
    DataBuffer bytes;
    if (!decompress(call, decodeInput(encoded, call.log()), bytes)) return call.finish(false);
    call.log().LogDataLong("OutBytesLen", bytes.size());
    out = charsetBytesToText(bytes, call.log());
    return call.finish(true);
}

bool ClsCompression::DecompressBd(ClsBinData& binData) {
    return transformBinData("DecompressBd", &VantrelCompress::decompressBytes, binData);
}

bool ClsCompression::DecompressSb(ClsBinData& binData, ClsStringBuilder& out) {
    MethodFrame call(*this, "DecompressSb");
    call.log().LogDataLong("InSize", binData.data.size());
    DataBuffer bytes;
    if (!decompress(call, binData.data, bytes)) return call.finish(false);
    // The text is added to what the builder already holds, whereas DecompressString replaces its
    // output.
    out.text.appendUtf8(charsetBytesToText(bytes, call.log()));
    return call.finish(true);
}

bool ClsCompression::DecompressFile(Text inPath, Text outPath) {
    return transformFile("DecompressFile", &VantrelCompress::decompressFile, inPath, outPath);
}

bool ClsCompression::compress(MethodFrame& call, ByteView data, DataBuffer& out) {
    return compressor_.compressBytes(data, out, call.progress(), call.log());
}

bool ClsCompression::decompress(MethodFrame& call, ByteView data, DataBuffer& out) {
    return compressor_.decompressBytes(data, out, call.progress(), call.log());
}

bool ClsCompression::compressText(MethodFrame& call, Text text, DataBuffer& out) {
    DataBuffer bytes;
    return convertInputToCharset(charset_, text, bytes, false, true, call.log()) && compress(call, bytes, out);
}

// Replaces the content of binData with its compressed or decompressed form, depending on the
// member function passed in. The result is built in a separate buffer and moved in only on
// success, so a failure leaves the original data in place.
bool ClsCompression::transformBinData(Text method, BytesOperation operation, ClsBinData& binData) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    if (log.verbose()) log.LogDataLong("inSize", binData.data.size());
    DataBuffer result;
    // The secure mark is carried over before the operation writes anything, because this buffer
    // takes the place of the marked one.
    if (binData.data.isSecure()) result.setSecure();
    if (!(compressor_.*operation)(binData.data, result, call.progress(), log)) return call.finish(false);
    if (log.verbose()) log.LogDataLong("outSize", result.size());
    binData.data = std::move(result);
    return call.finish(true);
}

bool ClsCompression::transformFile(Text method, FileOperation operation, Text inPath, Text outPath) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    log.LogData("InFilename", inPath);
    log.LogData("OutFilename", outPath);
    // The size itself is not used; the query makes an unreadable input end the call before the
    // operation, and with it outPath, comes into play.
    if (!FileSys::getFileSize64(inPath, log)) return false;
    const uint64_t startTick = tickCountMs();
    const bool ok = (compressor_.*operation)(inPath, outPath, call.progress(), log);
    log.LogElapsedMs("compressTime", startTick);
    return call.finish(ok);
}

// Text that does not decode is left for the decompression to refuse.
DataBuffer ClsCompression::decodeInput(Text encoded, LogBase& log) {
    DataBuffer bytes;
    // The outcome is not checked here: whatever was decoded, possibly nothing, is returned, and
    // its length is logged.
    decodeToBinary(encoded, bytes, false, log);
    log.LogDataLong("InDecodedBytesLen", bytes.size());
    return bytes;
}

// A Charset that names nothing becomes UTF-8 for good.
int ClsCompression::codePageForReading() {
    // The change stays in charset_, so later compressions of text by this object use UTF-8 as
    // well.
    if (charset_.getCodePage() == 0) charset_.setByCodePage(kCodePageUtf8);
    return charset_.getCodePage();
}

std::string ClsCompression::charsetBytesToText(ByteView bytes, LogBase& log) {
    // Empty input returns before codePageForReading is called and so cannot change the charset.
    if (bytes.empty()) return {};
    CharacterGatherer gatherer(codePageForReading());
    // All the bytes are at hand in one piece, so they are marked as the last one.
    return readCharacters(gatherer, bytes, true, log);
}

// Bytes that the charset can make nothing of are read as ANSI, up to a zero.
std::string ClsCompression::readCharacters(CharacterGatherer& gatherer, ByteView bytes, bool isLast, LogBase& log) {
    // The gathered bytes go through UTF-16 to UTF-8. If the conversion yields nothing, the same
    // bytes are read as ANSI instead: "AB", a zero and "CD" give "AB", and without a zero find
    // returns npos, so substr keeps everything.
    const DataBuffer whole = gatherer.take(bytes, isLast);
    DataBuffer utf16;
    EncodingConvert().convertPiece(gatherer.codePage(), kCodePageUtf16Le, whole, utf16, log);
    if (utf16.empty()) return ansiToUtf8(whole.text().substr(0, whole.text().find('\0')));
    return utf16BytesToUtf8(utf16, std::endian::little);
}

}  // namespace vantrel
