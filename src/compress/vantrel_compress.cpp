/*
 * Picks a codec by the algorithm setting and drives it in one of two ways. Whole buffers and files
 * go through a Transfer, whose close receives the result of compress or decompress; gzip
 * compression of a file is handed on whole. Data in pieces goes through a run held in one slot per
 * algorithm and direction: begin replaces it, more feeds it and end finishes it. The setting is
 * read anew on each call, so changing it between begin and end turns to another slot and leaves
 * the first run waiting.
 */
#include "compress/vantrel_compress.h"

#include "compress/bzip2/bzip2.h"
#include "compress/deflate/vantrel_deflate.h"
#include "compress/gzip/gzip.h"
#include "compress/gzip/gzip_decoder.h"
#include "compress/gzip/gzip_encoder.h"
#include "compress/lzw/lzw.h"
#include "compress/ppmd/ppmd.h"
#include "compress/transfer.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

using enum CompressionAlgorithm;

constexpr std::string_view kNoDeflateRun = "Deflate not initialized.";
constexpr std::string_view kNoBzip2Run = "Bzip2 compression stream not initialized.";
constexpr std::string_view kNoLzwRun = "LZW stream not begun, or already finished.";

// Whatever is not zlib counts as raw, so callers ask only for deflate or zlib; gzip has its own
// codecs.
DeflateFormat formatOf(CompressionAlgorithm algorithm) {
    return algorithm == Zlib ? DeflateFormat::Zlib : DeflateFormat::Raw;
}

// Flushes after each write, so that a receiver can decode all pieces so far without waiting for
// the end. A plain DeflateState, as used for raw deflate, is driven through its ordinary write
// instead.
class FlushingZlibEncoder final : public StreamCodec {
public:
    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        return deflater_.writeFlushed(input, false, output, log);
    }
    bool finish(_vnOutput& output, LogBase& log) override { return deflater_.finish(output, log); }

private:
    DeflateState deflater_{DeflateFormat::Zlib};
};

// LZW writes its flags byte even for no data, where the whole-input methods give nothing at all; so a run in pieces
// starts its codec with the first byte.
class LzwPieces final : public StreamCodec {
public:
    explicit LzwPieces(bool encodes) : encodes_(encodes) {}

    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        if (input.empty() && !codec_) return true;
        if (!codec_) codec_ = encodes_ ? makeLzwEncoder(LzwMagic::Absent) : makeLzwDecoder(LzwMagic::Absent);
        return codec_->write(input, output, log);
    }
    // A run that never got a byte has no codec and ends well with no output.
    bool finish(_vnOutput& output, LogBase& log) override { return !codec_ || codec_->finish(output, log); }

private:
    const bool encodes_;
    std::unique_ptr<StreamCodec> codec_;
};

// These two drop a run that fails, so that the next call must begin anew.
bool writePiece(std::unique_ptr<StreamCodec>& run, ByteView piece, DataBuffer& out, LogBase& log) {
    OutputDataBuffer output(out);
    if (run->write(piece, output, log)) return true;
    run.reset();
    return false;
}

bool finishRun(std::unique_ptr<StreamCodec>& run, bool keep, DataBuffer& out, LogBase& log) {
    OutputDataBuffer output(out);
    const bool finished = run->finish(output, log);
    // A failed finish always empties the slot. After a good one, `keep` leaves the run there, so a
    // later call reaches the codec itself and not the caller's branch for a missing run.
    if (!finished || !keep) run.reset();
    return finished;
}

bool failBzip2Sequence(std::string_view message, LogBase& log) {
    constexpr int kOutOfSequence = -2;
    log.LogDataLong("BzipErrorCode", kOutOfSequence);
    return log.fail(message);
}

}  // namespace

bool VantrelCompress::compressBytes(ByteView input, DataBuffer& out, ProgressMonitor& progress, LogBase& log) const {
    // Empty input gives empty output for none, bzip2, LZW and PPMd, without starting a codec. The
    // deflate family goes on, since its formats have an encoding even for no data.
    if (input.empty() && !usesDeflate()) return true;
    Transfer transfer(progress, log);
    // The chain must set both ends before the coding step, which uses them at once. Its result is
    // passed to close even when false, because that is where the appended bytes are taken back.
    return transfer.fromMemory(input) && transfer.toMemory(out) && transfer.close(compress(transfer, log));
}

bool VantrelCompress::decompressBytes(ByteView input, DataBuffer& out, ProgressMonitor& progress, LogBase& log) const {
    if (input.empty() && !usesDeflate()) return true;
    Transfer transfer(progress, log);
    return transfer.fromMemory(input) && transfer.toMemory(out) && transfer.close(decompress(transfer, log));
}

bool VantrelCompress::compressFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress,
                                   LogBase& log) const {
    // Leaves before a Transfer exists, so that gzipFile opens and completes both files by itself.
    if (algorithm == CompressionAlgorithm::Gzip) return Gzip::gzipFile(inPath, outPath, progress, log);
    Transfer transfer(progress, log);
    return transfer.fromFile(inPath) && transfer.toFile(outPath) && transfer.close(compress(transfer, log));
}

bool VantrelCompress::decompressFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress,
                                     LogBase& log) const {
    Transfer transfer(progress, log);
    return transfer.fromFile(inPath) && transfer.toFile(outPath) && transfer.close(decompress(transfer, log));
}

bool VantrelCompress::beginCompress(ByteView piece, DataBuffer& out, LogBase& log) {
    // Dropped before the checks below, so even a refused begin ends the run that was under way.
    runOf(encoders_).reset();
    if (piece.empty() && algorithm == Bzip2) return failBzip2Sequence("Failed to Bzip2 compress data", log);
    if (piece.empty() && algorithm == Ppmd) return log.fail("Passed 0 bytes to BeginCompress.");
    // For None this stores a null run, and compressPiece then copies the piece through unchanged.
    runOf(encoders_) = makePieceEncoder();
    return compressPiece(piece, out, log) || noteAbort("Deflate aborted by application (1)", log);
}

bool VantrelCompress::moreCompress(ByteView piece, DataBuffer& out, LogBase& log) {
    return compressPiece(piece, out, log) || noteAbort("Deflate aborted by application (2)", log);
}

bool VantrelCompress::compressPiece(ByteView piece, DataBuffer& out, LogBase& log) {
    // A live run takes every piece, even an empty one. Without a run, the deflate family fails at
    // once, while for the others an empty piece is harmless and succeeds; only then does a missing
    // run count as an error.
    if (auto& run = runOf(encoders_)) return writePiece(run, piece, out, log);
    if (usesDeflate()) return log.fail(kNoDeflateRun);
    if (algorithm == None || piece.empty()) {
        out.append(piece);
        return true;
    }
    if (algorithm == Lzw) return log.fail(kNoLzwRun);
    return log.fail(algorithm == Bzip2 ? kNoBzip2Run : "Sub-allocator not yet started.");
}

bool VantrelCompress::endCompress(DataBuffer& out, LogBase& log) {
    if (auto& run = runOf(encoders_)) {
        // Only the deflate family keeps its run after a good end. For bzip2, LZW and PPMd a second
        // end finds the slot empty and fails below.
        return finishRun(run, usesDeflate(), out, log) || noteAbort("Deflate aborted by application (3)", log);
    }
    if (algorithm == Ppmd) return log.fail("PPMD EncodeStreamingEnd - no min context!");
    if (algorithm == Lzw) return log.fail(kNoLzwRun);
    return algorithm == None || log.fail(algorithm == Bzip2 ? kNoBzip2Run : kNoDeflateRun);
}

bool VantrelCompress::beginDecompress(ByteView piece, DataBuffer& out, LogBase& log) {
    runOf(decoders_).reset();
    if (piece.empty() && algorithm == Ppmd) return log.fail("Passed 0 bytes to BeginDecompress.");
    // Unlike PPMd, bzip2 accepts an empty first piece here: its decoder is created and waits for
    // data.
    runOf(decoders_) = makePieceDecoder();
    return moreDecompress(piece, out, log);
}

bool VantrelCompress::moreDecompress(ByteView piece, DataBuffer& out, LogBase& log) {
    if (auto& run = runOf(decoders_)) {
        if (!writePiece(run, piece, out, log)) return false;
        // PPMd data marks its own end, so the run is dropped as soon as the decoder reports it. A
        // further piece with data then fails at the bottom of this method, while endDecompress
        // still succeeds.
        if (algorithm == Ppmd && run->finished()) {
            log.LogInfo("Reached end of PPM compressed data.");
            run.reset();
        }
        return true;
    }
    if (usesDeflate()) return log.fail("Inflator not initialized.");
    if (algorithm == None || piece.empty()) {
        out.append(piece);
        return true;
    }
    if (algorithm == Bzip2) return failBzip2Sequence("Failed to Bzip2 decompress data", log);
    if (algorithm == Lzw) return log.fail(kNoLzwRun);
    return log.fail("PPM decode stream not yet begun, or already finished.");
}

bool VantrelCompress::endDecompress(DataBuffer& out, LogBase& log) {
    // Only bzip2 keeps its run after a good end, and only bzip2 treats a missing run as an error.
    // For PPMd an empty slot is the normal state once the end of the data was met.
    if (auto& run = runOf(decoders_)) return finishRun(run, algorithm == Bzip2, out, log);
    if (algorithm == Ppmd) log.LogInfo("PPM stream has already ended, flushing remainder to output...");
    return algorithm != Bzip2 || failBzip2Sequence("Failed to Bzip2 decompress data", log);
}

bool VantrelCompress::compress(Transfer& transfer, LogBase& log) const {
    _vnDataSource& source = transfer.source();
    _vnOutput& output = transfer.output();
    switch (algorithm) {
        case None: return source.copyToOutput(output, log);
        case Deflate:
        case Zlib: return VantrelDeflate::deflateFromSource(formatOf(algorithm), source, output, level, log);
        case CompressionAlgorithm::Gzip: return Gzip::gzipSource(source, level, output, {}, log);
        case Lzw: return runCodec(*makeLzwEncoder(LzwMagic::Absent), source, output, log);
        // Only bzip2 and PPMd get here, so the factory's null for None is never dereferenced.
        default: return runCodec(*makePieceEncoder(), source, output, log);
    }
}

bool VantrelCompress::decompress(Transfer& transfer, LogBase& log) const {
    _vnDataSource& source = transfer.source();
    _vnOutput& output = transfer.output();
    switch (algorithm) {
        case None: return source.copyToOutput(output, log);
        case Deflate:
        case Zlib: return VantrelDeflate::inflateFromSource(formatOf(algorithm), source, output, log);
        case CompressionAlgorithm::Gzip: return Gzip::unGzipSource(source, output, log);
        case Lzw: return runCodec(*makeLzwDecoder(LzwMagic::Absent), source, output, log);
        // An unknown size does not compare equal to 0, so such a source still goes to the decoder;
        // only one known to be empty succeeds without it.
        default: return source.size() == 0U || runCodec(*makePieceDecoder(), source, output, log);
    }
}

std::unique_ptr<StreamCodec> VantrelCompress::makePieceEncoder() const {
    switch (algorithm) {
        case Deflate: return std::make_unique<DeflateState>(DeflateFormat::Raw);
        case Zlib: return std::make_unique<FlushingZlibEncoder>();
        case CompressionAlgorithm::Gzip: return std::make_unique<GzipEncoder>();
        case Bzip2: return makeBzip2Encoder();
        case Ppmd: return makePpmdEncoder(PpmdSettings::compressionType());
        // LzwPieces puts off its codec until the first byte, whereas compress calls makeLzwEncoder
        // directly and so always has one.
        case Lzw: return std::make_unique<LzwPieces>(true);
        default: return nullptr;
    }
}

std::unique_ptr<StreamCodec> VantrelCompress::makePieceDecoder() const {
    switch (algorithm) {
        case Deflate:
        case Zlib: return std::make_unique<InflateState>(formatOf(algorithm));
        case CompressionAlgorithm::Gzip: return std::make_unique<GzipDecoder>();
        case Bzip2: return makeBzip2Decoder();
        case Ppmd: return makePpmdDecoder(PpmdSettings::compressionType());
        case Lzw: return std::make_unique<LzwPieces>(false);
        default: return nullptr;
    }
}

// For a step that has failed; always false.
bool VantrelCompress::noteAbort(std::string_view line, LogBase& log) const {
    // Logs the line only if the application asked to stop; other failures pass without it.
    if (usesDeflate() && log.abortRequested()) log.LogInfo(line);
    return false;
}

bool VantrelCompress::usesDeflate() const {
    return algorithm == Deflate || algorithm == Zlib || algorithm == CompressionAlgorithm::Gzip;
}

}  // namespace vantrel
