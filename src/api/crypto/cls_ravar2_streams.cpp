// The methods of Ravar2 that encrypt and decrypt streams and files.
#include "api/crypto/cls_ravar2.h"
#include "api/fs/cls_stream.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/stream/stream_adapters.h"
#include "fs/temp_file.h"

namespace vantrel {
namespace {

// The salt header of OpenSSL must not be split.
constexpr size_t kMinFirstCiphertextChunk = 16;

// The chunks of a source as they arrive.
class ChunkFeed {
public:
    struct Options {
        /// Holds each chunk back until the next has come. Otherwise the last chunk is an empty one.
        bool readAhead = false;
        size_t minFirstChunk = 1;
        /// The source counts as ended after so many bytes.
        uint64_t length = UINT64_MAX;
    };

    ChunkFeed(_vnDataSource& source, Options options) : source_(source), options_(options) {}

    ByteView chunk() const { return current_; }
    bool isLast() const { return ended_ && next_.empty(); }

    bool advance(LogBase& log) {
        const size_t wanted = source_.totalRead() == 0 ? options_.minFirstChunk : 1;
        std::swap(current_, next_);
        next_.clear();
        return fill(current_, wanted, log) && fill(next_, options_.readAhead ? 1 : 0, log);
    }

private:
    bool fill(DataBuffer& buffer, size_t minSize, LogBase& log) {
        while (!ended_ && buffer.size() < minSize) {
            // Only what is missing is added to a short read.
            const size_t room = std::min(buffer.empty() ? SIZE_MAX : minSize - buffer.size(), kStreamBlockSize);
            const std::optional<size_t> count = source_.read(buffer.extend(room), log);
            if (!count) return false;
            buffer.shorten(room - *count);
            ended_ = *count == 0 || source_.totalRead() >= options_.length;
        }
        return true;
    }

    _vnDataSource& source_;
    Options options_;
    DataBuffer current_;
    DataBuffer next_;
    bool ended_ = false;
};

}  // namespace

bool ClsRavar2::EncryptStream(ClsStream& stream) {
    MethodFrame call(*this, "EncryptStream");
    return cryptStream(Direction::Encrypt, stream, call);
}

bool ClsRavar2::DecryptStream(ClsStream& stream) {
    MethodFrame call(*this, "DecryptStream");
    return cryptStream(Direction::Decrypt, stream, call);
}

bool ClsRavar2::cryptStream(Direction direction, ClsStream& stream, MethodFrame& call) {
    StreamPump pump(stream.pipe);
    if (!pump.start(log())) return false;
    const auto length = static_cast<int64_t>(pump.source().size().value_or(0));
    if (direction == Direction::Decrypt) log().LogDataLong("streamSize", length);
    call.progress().progressReset(length, log());
    pump.source().countProgress(&call.progress());

    const bool pumped = needsWholeMessage() ? pumpWholeMessage(direction, pump) : pumpChunks(direction, pump);
    if (pumped) call.progress().consumeRemaining(log());
    return call.finish(pump.finish(pumped, log()));
}

bool ClsRavar2::pumpChunks(Direction direction, StreamPump& pump) {
    const bool decrypting = direction == Direction::Decrypt;
    // Padding comes off the last block, so decryption must know beforehand which chunk holds it.
    ChunkFeed::Options options{.readAhead = decrypting};
    if (symSettings.cipherMode == CipherMode::Aead) {
        // A message of one chunk keeps its Poly1305 tag apart. Its size must decide that, not how it happens to arrive.
        options = {.readAhead = true, .minFirstChunk = std::min(pump.chunkSize(), kStreamBlockSize)};
    }
    if (decrypting) options.minFirstChunk = std::max(options.minFirstChunk, kMinFirstCiphertextChunk);
    if (decrypting && pump.source().size() > 0U) options.length = *pump.source().size();

    ChunkFeed feed(pump.source(), options);
    DataBuffer result;
    for (bool first = true; first || !feed.isLast(); first = false) {
        if (!feed.advance(log())) return false;
        if (decrypting && log().verbose()) {
            if (first) log().LogDataLong("firstChunkSize", feed.chunk().size());
            if (feed.isLast()) {
                log().LogInfo(first ? "Received last chunk (first chunk is last chunk)." : "Received last chunk.");
            }
        }
        if (first && feed.chunk().empty() && !symSettings.isAeadMode()) return true;
        result.clear();
        if (!cryptBytes(direction, {first, feed.isLast()}, feed.chunk(), result)) return false;
        if (!result.empty() && !pump.sink().writeBytes(result, log())) return false;
    }
    return true;
}

bool ClsRavar2::pumpWholeMessage(Direction direction, StreamPump& pump) {
    const uint64_t length = direction == Direction::Decrypt ? pump.source().size().value_or(0) : 0;
    ChunkFeed feed(pump.source(), {.minFirstChunk = SIZE_MAX, .length = length > 0 ? length : UINT64_MAX});
    if (!feed.advance(log())) return false;
    if (feed.chunk().empty()) return true;
    DataBuffer result;
    return cryptBytes(direction, {}, feed.chunk(), result) && pump.sink().writeBytes(result, log());
}

bool ClsRavar2::VnEncryptFile(Text inPath, Text outPath) {
    MethodFrame call(*this, "VnEncryptFile");
    return call.finish(vnEncDecFile(Direction::Encrypt, inPath, outPath, call));
}

bool ClsRavar2::VnDecryptFile(Text inPath, Text outPath) {
    MethodFrame call(*this, "VnDecryptFile");
    return call.finish(vnEncDecFile(Direction::Decrypt, inPath, outPath, call));
}

bool ClsRavar2::vnEncDecFile(Direction direction, Text inPath, Text outPath, MethodFrame& call) {
    LogContextExitor context(log(), "vnEncDecFile");
    if (!checkAlgorithmAllowed()) return false;
    log().LogBracketed("inputFile", inPath);
    log().LogBracketed("outputFile", outPath);
    log().LogData("encryptionMethod", _vnCrypt::cipherIdToName(cipherId_));
    const std::optional<uint64_t> size = FileSys::getFileSize64(inPath, log());
    if (!size) return call.finish(false);
    log().LogDataLong("inFileSize", *size);
    call.progress().progressReset(static_cast<int64_t>(*size), log());
    if (FileSys::isSameFile(inPath, outPath)) return call.fail("The input and the output are the same file.");
    if (!needsWholeMessage()) return cryptFileInPieces(direction, inPath, outPath, call);

    DataBuffer content, result;
    return call.finish(loadFileUtf8(inPath, content, log()) && cryptBytes(direction, {}, content, result) &&
                       writeFileUtf8(outPath, result, log()));
}

bool ClsRavar2::cryptFileInPieces(Direction direction, Text inPath, Text outPath, MethodFrame& call) {
    const auto cipher = createCipher();
    _vnFileDataSource source;
    ReplacementFile output;
    if (!cipher || !source.openDataSourceFile(inPath, log()) || !output.open(outPath, log())) return call.finish(false);
    source.countProgress(&call.progress());
    const bool succeeded = direction == Direction::Encrypt
                               ? cipher->encryptSourceToOutput(symSettings, source, UINT64_MAX, output, log())
                               : cipher->decryptSourceToOutput(symSettings, source, UINT64_MAX, output, log());
    return succeeded && output.commit(log());
}

}  // namespace vantrel
