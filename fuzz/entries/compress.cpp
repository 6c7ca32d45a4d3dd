// The decompressors. Each input begins with a byte that selects a variant, and one that gives the size of the pieces.
#include "compress/bzip2/bzip2.h"
#include "compress/deflate/inflate_state.h"
#include "compress/gzip/gzip_decoder.h"
#include "compress/legacy/implode.h"
#include "compress/legacy/unshrink.h"
#include "compress/lzma/lzma.h"
#include "compress/lzw/lzw.h"
#include "compress/ppmd/ppmd.h"
#include "core/byte_reader.h"
#include "core/data_source.h"
#include "entry.h"
#include "fixtures.h"

namespace vantrel::fuzz {

namespace {

struct Compressed {
    explicit Compressed(ByteReader in) : variant(in.u8()), pieceSize(in.u8()), data(in.rest()) {}

    uint8_t variant;
    size_t pieceSize;  ///< 0 for all at once
    ByteView data;
};

void decode(StreamCodec&& decoder, Compressed input, LogBase& log) {
    LimitedOutput output;
    while (!input.data.empty() && !decoder.finished()) {
        const ByteView piece = takeFront(input.data, input.pieceSize != 0 ? input.pieceSize : SIZE_MAX);
        // A copy, so that a read beyond the piece or a view kept of it is noticed.
        if (!decoder.write(std::vector(piece.begin(), piece.end()), output, log)) return;
    }
    ignore(decoder.finish(output, log));
}

void inflate(Compressed input, LogBase& log) {
    constexpr DeflateFormat kFormats[] = {DeflateFormat::Raw, DeflateFormat::Zlib, DeflateFormat::Deflate64};
    decode(InflateState(pick(kFormats, input.variant)), input, log);
}

void gzip(Compressed input, LogBase& log) {
    constexpr GzipDialect kDialects[] = {GzipDialect::Plain, GzipDialect::Tarball, GzipDialect::Tolerant};
    decode(GzipDecoder(pick(kDialects, input.variant)), input, log);
}

void bzip2(Compressed input, LogBase& log) {
    decode(std::move(*makeBzip2Decoder()), input, log);
}

void lzw(Compressed input, LogBase& log) {
    decode(std::move(*makeLzwDecoder(input.variant % 2 ? LzwMagic::Absent : LzwMagic::Present)), input, log);
}

/// The variant is 0 for the model of the Compression type, or else the order and the restoration method of ZIP's.
void ppmd(Compressed input, LogBase& log) {
    const auto settings = input.variant == 0
                              ? PpmdSettings::compressionType()
                              : PpmdSettings::fromZipWord(input.variant % 16 | input.variant / 16 << 12, log);
    if (settings) decode(std::move(*makePpmdDecoder(*settings)), input, log);
}

/// The variant is the size of the output in KiB, or 0 for a stream with an end marker.
void lzma(Compressed input, LogBase& log) {
    _vnMemoryDataSource source(input.data);
    LimitedOutput output;
    const auto size = input.variant != 0 ? std::optional<uint64_t>(input.variant * 1024) : std::nullopt;
    ignore(lzmaDecompressToOutput(source, output, size, log));
}

void unshrink(Compressed input, LogBase& log) {
    DataBuffer out;
    ignore(unshrinkBytes(input.data, kOutputLimit, out, log));
}

/// The variant is the entry's flags.
void explode(Compressed input, LogBase& log) {
    DataBuffer out;
    ignore(explodeBytes(input.data, input.variant, kOutputLimit, out, log));
}

template <void (*decompress)(Compressed, LogBase&)>
void run(ByteView input, LogBase& log) {
    decompress(Compressed(ByteReader(input)), log);
}

}  // namespace

Entries compressEntries() {
    return {{"inflate", run<inflate>}, {"gzip", run<gzip>}, {"bzip2", run<bzip2>},       {"lzw", run<lzw>},
            {"ppmd", run<ppmd>},       {"lzma", run<lzma>}, {"unshrink", run<unshrink>}, {"explode", run<explode>}};
}

}  // namespace vantrel::fuzz
