// Rest: request bodies read from a Stream, in chunks or with a length, and a stream read into memory.
#include <functional>

#include "api/fs/cls_stream.h"
#include "api/rest/cls_rest.h"
#include "compress/vantrel_compress.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "fs/stream/stream_adapters.h"
#include "net/rest/host_words.h"

namespace vantrel {
namespace {

constexpr size_t kStreamReadSize = 65536;

std::string compressionOf(const MimeHeader& header) {
    const std::string coding = lowerAscii(trimmed(header.valueOf("Content-Encoding")));
    return coding == "gzip" || coding == "deflate" ? coding : std::string();
}

std::optional<VantrelCompress> compressorFor(std::string_view compression) {
    if (compression.empty()) return std::nullopt;
    VantrelCompress compressor;
    compressor.algorithm =
        equalsIgnoreCase(compression, "gzip") ? CompressionAlgorithm::Gzip : CompressionAlgorithm::Zlib;
    return compressor;
}

/// Reads one piece; nothing after a failure, and an empty piece at the end.
std::optional<DataBuffer> readPiece(InputStream& input, LogBase& log) {
    DataBuffer piece;
    piece.resize(kStreamReadSize);
    const auto count = input.read(MutableByteView(piece.data(), piece.size()), log);
    if (!count) return std::nullopt;
    piece.resize(*count);
    return piece;
}

/// Reads the input to its end and hands `take` each piece, compressed when `compression` names a method. The last
/// call comes at the end, with what the compressor still held (nothing, uncompressed).
bool takePieces(InputStream& input, std::string_view compression, const std::function<bool(ByteView)>& take,
                LogBase& log) {
    std::optional<VantrelCompress> compressor = compressorFor(compression);
    DataBuffer compressed;
    for (bool first = true;; first = false) {
        const auto piece = readPiece(input, log);
        if (!piece) return false;
        const bool atEnd = piece->empty();
        if (compressor) {
            compressed.clear();
            const bool ok = first ? compressor->beginCompress(*piece, compressed, log)
                                  : compressor->moreCompress(*piece, compressed, log);
            if (!ok || (atEnd && !compressor->endCompress(compressed, log))) return false;
        }
        if (!take(compressor ? compressed.view() : piece->view())) return false;
        if (atEnd) return true;
    }
}

}  // namespace

bool ClsRest::SendReqStreamBody(Text verb, Text path, ClsStream& stream) {
    MethodFrame call(*this, "SendReqStreamBody");
    call.log().LogData("uriPath", path);
    startCall();
    const Ref<ClsStream> held(&stream);
    SocketParams params(call.progress());
    return call.finish(sendReqStreamBody(verb, preparePath(path), stream, params, call.log()));
}

bool ClsRest::sendReqStreamBody(std::string_view verb, std::string_view path, ClsStream& stream, SocketParams& params,
                                LogBase& log) {
    const std::string compression = compressionOf(requestHeader_);
    if (aws_) {
        LogContextExitor context(log, "sendReqStreamAws");
        const bool v4 = aws_->get_SignatureVersion() == 4;
        if (!(v4 ? aws_->PrecomputedSha256 : aws_->PrecomputedMd5).empty()) {
            log.LogInfo(v4 ? "Sending AWS request streaming with  precomputed SHA-256"
                           : "Sending AWS request streaming with  precomputed MD5");
            log.LogDataLong("streamSize", stream.get_Length());
            return sendReqStreamNonChunked(verb, path, stream, stream.get_Length(), params, log);
        }
        DataBuffer body;
        if (!streamToDataBuffer(stream, compression, body, log)) return false;
        log.LogDataLong("bodySize", body.size());
        return sendReqBody(verb, path, false, true, std::move(body), params, log);
    }
    if (!azureStorage_ && !StreamNonChunked && !hostWords::hasWordNoCase(host_, hostWords::kFileHostingUpload)) {
        return sendReqStreamChunked(verb, path, stream, params, log);
    }
    const int64_t length = stream.get_Length();
    if (length > 0 && compression.empty()) return sendReqStreamNonChunked(verb, path, stream, length, params, log);
    // A stream of unknown length is read whole, compressed on the way, and sent as it then is.
    DataBuffer body;
    if (!streamToDataBuffer(stream, compression, body, log)) return false;
    return sendReqBody(verb, path, false, true, std::move(body), params, log);
}

bool ClsRest::sendReqStreamChunked(std::string_view verb, std::string_view path, ClsStream& stream,
                                   SocketParams& params, LogBase& log) {
    const auto earlier = requestHeader_.getField("Transfer-Encoding");
    const std::string before = earlier ? std::string(*earlier) : std::string();
    requestHeader_.replaceOrAddField("Transfer-Encoding", "chunked", log);
    Sending how;
    how.omit = {.contentLength = true, .contentTransferEncoding = true};
    how.headerRetry = "retryWithNewConnection6";
    how.expectRetry = "retryWithNewConnection7";
    how.deadRetry = "retryWithNewConnection8";
    how.writeBody = [&](SocketParams& sendParams, LogBase& sendLog) {
        const ChunkedBodyWriter chunks = chunkedBodyWriter(sendParams, sendLog);
        return streamBodyChunked(stream, compressionOf(requestHeader_), chunks, sendLog) && chunks.finish();
    };
    const bool sent = sendRequest(verb, path, how, params, log);
    if (earlier && !equalsIgnoreCase(before, "chunked")) {
        requestHeader_.replaceOrAddField("Transfer-Encoding", before, log);
    } else if (!earlier) {
        requestHeader_.removeField("Transfer-Encoding");
    }
    return sent;
}

bool ClsRest::sendReqStreamNonChunked(std::string_view verb, std::string_view path, ClsStream& stream, int64_t size,
                                      SocketParams& params, LogBase& log) {
    if (log.verbose()) log.LogDataLong("szStream", size);
    if (size < 0) return log.fail("The size of the stream cannot be less than 0.");
    Sending how;
    how.omit = {.transferEncoding = true, .contentEncoding = true, .contentTransferEncoding = true};
    requestHeader_.replaceOrAddField("Content-Length", std::to_string(size), log);
    how.bodySize = static_cast<uint64_t>(size);
    if (aws_) how.bodyDigest = aws_->get_SignatureVersion() == 4 ? aws_->PrecomputedSha256 : aws_->PrecomputedMd5;
    how.headerRetry = "retryWithNewConnection9";
    how.expectRetry = "retryWithNewConnection10";
    how.deadRetry = "retryWithNewConnection11";
    how.writeBody = [&](SocketParams& sendParams, LogBase& sendLog) {
        return streamBodyNonChunked(stream, static_cast<uint64_t>(size), sendParams, sendLog);
    };
    return sendRequest(verb, path, how, params, log);
}

ChunkedBodyWriter ClsRest::chunkedBodyWriter(SocketParams& params, LogBase& log) {
    return ChunkedBodyWriter([this, &params, &log](ByteView piece) { return writeRequestBytes(piece, params, log); });
}

bool ClsRest::streamBodyChunked(ClsStream& stream, std::string_view compression, const ChunkedBodyWriter& chunks,
                                LogBase& log) {
    InputStream input(stream.pipe);
    const auto send = [&](ByteView piece) { return chunks.writeChunk(piece); };
    return takePieces(input, compression, send, log);
}

bool ClsRest::streamBodyNonChunked(ClsStream& stream, uint64_t size, SocketParams& params, LogBase& log) {
    InputStream input(stream.pipe);
    for (uint64_t remaining = size; remaining > 0;) {
        auto piece = readPiece(input, log);
        if (!piece) return false;
        if (piece->empty()) {
            log.LogError("The stream ended before the length that the request announced.");
            log.LogDataLong("bytesMissing", remaining);
            return false;
        }
        if (piece->size() > remaining) piece->resize(static_cast<size_t>(remaining));
        if (!writeRequestBytes(*piece, params, log)) return false;
        remaining -= piece->size();
    }
    return true;
}

bool ClsRest::streamToDataBuffer(ClsStream& stream, std::string_view compression, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "streamToDataBuffer");
    if (log.verbose()) {
        log.LogInfo("Streaming to memory...");
        if (!compression.empty()) log.LogData("compression", compression);
    }
    out.clear();
    InputStream input(stream.pipe);
    const auto keep = [&](ByteView piece) {
        out.append(piece);
        return true;
    };
    return takePieces(input, compression, keep, log);
}

}  // namespace vantrel
