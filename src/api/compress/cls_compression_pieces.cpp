// The methods of Compression that take their data in pieces.
#include "api/compress/cls_compression.h"
#include "api/fs/cls_stream.h"
#include "core/ascii.h"
#include "frame/method_frame.h"
#include "fs/stream/stream_adapters.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

using Step = ClsCompression::Step;

constexpr size_t kBase64GroupBytes = 3;
constexpr size_t kBase64GroupCharacters = 4;

std::string methodName(Step step, std::string_view operation) {
    return std::string(step == Step::Begin ? "Begin" : step == Step::More ? "More" : "End").append(operation);
}

void logPieceSize(Step step, ByteView piece, LogBase& log) {
    if (step != Step::End) log.LogDataLong("InSize", piece.size());
}

}  // namespace

bool ClsCompression::compressBytesPiece(Step step, ByteView piece, DataBuffer& out) {
    MethodFrame call(*this, methodName(step, "CompressBytes"));
    logPieceSize(step, piece, call.log());
    const bool ok = compressPiece(step, piece, out, call.log());
    if (step == Step::Begin) call.log().LogDataLong("OutSize", out.size());
    return call.finish(ok);
}

bool ClsCompression::compressBytesEncPiece(Step step, ByteView piece, std::string& out) {
    MethodFrame call(*this, methodName(step, "CompressBytesENC"));
    logPieceSize(step, piece, call.log());
    DataBuffer chunk;
    return call.finish(compressPiece(step, piece, chunk, call.log()) &&
                       encodeStreamChunk(step, chunk, out, call.log()));
}

bool ClsCompression::compressStringPiece(Step step, Text piece, DataBuffer& out) {
    MethodFrame call(*this, methodName(step, "CompressString"));
    return call.finish(compressTextPiece(step, piece, out, call.log()));
}

bool ClsCompression::compressStringEncPiece(Step step, Text piece, std::string& out) {
    MethodFrame call(*this, methodName(step, "CompressStringENC"));
    DataBuffer chunk;
    return call.finish(compressTextPiece(step, piece, chunk, call.log()) &&
                       encodeStreamChunk(step, chunk, out, call.log()));
}

bool ClsCompression::decompressBytesPiece(Step step, ByteView piece, DataBuffer& out) {
    MethodFrame call(*this, methodName(step, "DecompressBytes"));
    logPieceSize(step, piece, call.log());
    return call.finish(decompressPiece(step, piece, out, call.log()));
}

bool ClsCompression::decompressBytesEncPiece(Step step, Text piece, DataBuffer& out) {
    MethodFrame call(*this, methodName(step, "DecompressBytesENC"));
    return call.finish(decompressPiece(step, decodeStreamChunk(step, piece, call.log()), out, call.log()));
}

bool ClsCompression::decompressStringPiece(Step step, ByteView piece, std::string& out) {
    MethodFrame call(*this, methodName(step, "DecompressString"));
    logPieceSize(step, piece, call.log());
    return call.finish(decompressTextPiece(step, piece, out, call.log()));
}

bool ClsCompression::decompressStringEncPiece(Step step, Text piece, std::string& out) {
    MethodFrame call(*this, methodName(step, "DecompressStringENC"));
    return call.finish(decompressTextPiece(step, decodeStreamChunk(step, piece, call.log()), out, call.log()));
}

bool ClsCompression::CompressStream(ClsStream& stream) {
    return pump("CompressStream", &ClsCompression::compressPiece, stream);
}

bool ClsCompression::DecompressStream(ClsStream& stream) {
    return pump("DecompressStream", &ClsCompression::decompressPiece, stream);
}

bool ClsCompression::compressPiece(Step step, ByteView piece, DataBuffer& out, LogBase& log) {
    if (step == Step::End) return compressor_.endCompress(out, log);
    if (step == Step::More) return compressor_.moreCompress(piece, out, log);
    heldBytes_.clear();
    return compressor_.beginCompress(piece, out, log);
}

// The end may bring a last piece, decoded from characters that were held back.
bool ClsCompression::decompressPiece(Step step, ByteView piece, DataBuffer& out, LogBase& log) {
    if (step == Step::More) return compressor_.moreDecompress(piece, out, log);
    if (step == Step::End) {
        return (piece.empty() || compressor_.moreDecompress(piece, out, log)) && compressor_.endDecompress(out, log);
    }
    heldCharacters_.reset();
    return compressor_.beginDecompress(piece, out, log);
}

bool ClsCompression::compressTextPiece(Step step, Text piece, DataBuffer& out, LogBase& log) {
    // Only the first piece may have a byte-order mark.
    _vnCharset withoutMark;
    withoutMark.setByCodePage(charset_.getCodePage());
    DataBuffer bytes;
    const _vnCharset& pieceCharset = step == Step::Begin ? charset_ : withoutMark;
    return (step == Step::End || convertInputToCharset(pieceCharset, piece, bytes, false, true, log)) &&
           compressPiece(step, bytes, out, log);
}

bool ClsCompression::decompressTextPiece(Step step, ByteView piece, std::string& out, LogBase& log) {
    DataBuffer bytes;
    if (!decompressPiece(step, piece, bytes, log)) return false;
    if (!heldCharacters_ && !bytes.empty()) heldCharacters_.emplace(codePageForReading());
    if (heldCharacters_) out = readCharacters(*heldCharacters_, bytes, step == Step::End, log);
    return true;
}

// Base64 is written in whole groups, so that the pieces join up. Other encodings take each chunk by itself.
bool ClsCompression::encodeStreamChunk(Step step, ByteView chunk, std::string& out, LogBase& log) {
    heldBytes_.append(chunk);
    const size_t kept = usesBase64() && step != Step::End ? heldBytes_.size() % kBase64GroupBytes : 0;
    const ByteView ready = heldBytes_.view().first(heldBytes_.size() - kept);
    const bool encoded = ready.empty() || encodeBinary(ready, out, false, log);
    heldBytes_.removeChunk(0, ready.size());
    return encoded;
}

DataBuffer ClsCompression::decodeStreamChunk(Step step, Text chunk, LogBase& log) {
    if (step == Step::Begin) heldText_.clear();
    size_t kept = 0;
    if (usesBase64()) {
        const bool urlSafe = encodingId() == BinaryEncoding::base64Url || encodingId() == BinaryEncoding::modBase64;
        const Text punctuation = urlSafe ? "+/=-_" : "+/=";
        for (const char character : chunk) {
            if (isAlnum(character) || punctuation.find(character) != Text::npos) heldText_ += character;
        }
        kept = step == Step::End ? 0 : heldText_.size() % kBase64GroupCharacters;
    } else {
        heldText_ += chunk;
    }
    const Text ready = Text(heldText_).substr(0, heldText_.size() - kept);
    DataBuffer bytes;
    if (!ready.empty()) decodeToBinary(ready, bytes, false, log);
    heldText_.erase(0, ready.size());
    if (step != Step::End) log.LogDataLong("InDecodedBytesLen", bytes.size());
    return bytes;
}

bool ClsCompression::usesBase64() const {
    using enum BinaryEncoding;
    return encodingId() == base64 || encodingId() == base64Mime || encodingId() == base64Url ||
           encodingId() == modBase64;
}

bool ClsCompression::pump(Text method, PieceOperation operation, ClsStream& stream) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    StreamPump ends(stream.pipe);
    if (!ends.start(log)) return false;
    call.progress().addToTotal(static_cast<int64_t>(ends.source().size().value_or(0)));
    ends.source().countProgress(&call.progress());

    DataBuffer chunk(kStreamBlockSize);
    DataBuffer produced;
    const auto pass = [&](Step step, size_t count) {
        return (this->*operation)(step, chunk.view().first(count), produced, log) &&
               drainInto(ends.sink(), produced, log);
    };
    bool ok = true;
    for (Step step = Step::Begin; ok; step = Step::More) {
        const std::optional<size_t> count = ends.source().read(chunk, log);
        ok = count && pass(step, *count);
        if (count == 0U) break;
    }
    ok = ends.finish(ok && pass(Step::End, 0), log);
    if (ok) call.progress().consumeRemaining(log);
    return call.finish(ok);
}

}  // namespace vantrel
