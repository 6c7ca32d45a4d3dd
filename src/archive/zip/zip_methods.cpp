/*
 * Packs and unpacks the data of ZIP entries by method number. compressEntry picks the codec in a
 * switch and has any prefix written ahead of the codec's output. decompressEntry looks the method
 * up in kDecoders and hands the matching function one StoredData with all it may need. Source and
 * output move forward as they are used, so a prefix must be written or consumed before the codec
 * runs. The two directions do not mirror each other: Deflate64, imploded and shrunk entries can be
 * read here but not written.
 */
#include "archive/zip/zip_methods.h"

#include <array>

#include "archive/zip/zip_format.h"
#include "compress/bzip2/bzip2.h"
#include "compress/deflate/vantrel_deflate.h"
#include "compress/legacy/implode.h"
#include "compress/legacy/unshrink.h"
#include "compress/lzma/lzma.h"
#include "compress/ppmd/ppmd.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel::zip {
namespace {

/// A version of the coder, and the size of the properties that follow.
constexpr std::array<uint8_t, 4> kLzmaPrefix = {0x17, 0x01, 0x05, 0x00};

// Holds references only, so it is valid no longer than the decompressEntry call that builds it.
// One common argument lets all decoders share a signature, though each uses just some of the
// fields.
struct StoredData {
    uint16_t flags;
    uint64_t uncompressedSize;
    _vnDataSource& source;
    _vnOutput& output;
    LogBase& log;
};

bool fromUncompressed(const StoredData& data) {
    return data.source.copyToOutput(data.output, data.log);
}

// The format is a template argument, so that each instance is a plain function whose address fits
// into kDecoders.
template <DeflateFormat format>
bool fromDeflated(const StoredData& data) {
    return VantrelDeflate::inflateFromSource(format, data.source, data.output, data.log);
}

bool fromBzip2(const StoredData& data) {
    return VantrelBzip2::unBzipSourceToOutput(data.source, data.output, data.log);
}

bool fromLzma(const StoredData& data) {
    std::array<uint8_t, kLzmaPrefix.size()> prefix;
    // Reading the prefix moves the source on to the place where lzmaDecompressToOutput has to
    // start. A shorter entry ends here, before any output.
    if (data.source.readFully(prefix, data.log) != prefix.size()) {
        return data.log.fail("Failed to read initial 4 bytes of LZMA entry.");
    }
    return lzmaDecompressToOutput(data.source, data.output, data.uncompressedSize, data.log);
}

bool fromPpmd(const StoredData& data) {
    std::array<uint8_t, 2> word;
    if (data.source.readFully(word, data.log) != word.size()) {
        return data.log.fail("Failed to get 1st two bytes of PPMD compressed data.");
    }
    const auto settings = PpmdSettings::fromZipWord(loadLe16(word.data()), data.log);
    // A word that gives no settings stops at the left side, so no decoder is made from it.
    return settings && runCodec(*makePpmdDecoder(*settings), data.source, data.output, data.log);
}

/// The two oldest methods are decoded in one block.
template <int method>
bool fromLegacy(const StoredData& data) {
    DataBuffer packed;
    DataBuffer content;
    // The sink lives only as long as this if statement, so it is gone before packed is decoded.
    // Packed and unpacked data are both held whole in memory, unlike with the other methods here.
    if (OutputDataBuffer sink(packed); !data.source.copyToOutput(sink, data.log)) return false;
    // Only explodeBytes takes the flags: for imploded entries ZIP keeps the dictionary size and
    // the number of trees there.
    const bool decoded = method == kShrunk ? unshrinkBytes(packed, data.uncompressedSize, content, data.log)
                                           : explodeBytes(packed, data.flags, data.uncompressedSize, content, data.log);
    return decoded && data.output.writeBytes(content, data.log);
}

// One row per readable method. The context names the log section that encloses the decoder's
// messages.
struct Decoder {
    int method;
    std::string_view context;
    bool (*decode)(const StoredData&);
};

constexpr Decoder kDecoders[] = {
    {kStored, "fromUncompressed", fromUncompressed},
    {kDeflated, "fromDeflated", fromDeflated<DeflateFormat::Raw>},
    {kDeflate64, "fromEnhDeflated", fromDeflated<DeflateFormat::Deflate64>},
    {kBzip2, "fromBzip2", fromBzip2},
    {kLzma, "fromLzma", fromLzma},
    {kPpmd, "fromPpmd", fromPpmd},
    {kImploded, "fromImploded", fromLegacy<kImploded>},
    {kShrunk, "fromShrunk", fromLegacy<kShrunk>},
};

// Used only to explain a refusal in the log. A method listed here is still not decoded.
constexpr std::pair<int, std::string_view> kUnsupportedMethods[] = {
    {10, "10 - PKWARE Data Compression Library Imploding (old IBM TERSE)"},
    {18, "18 - File is compressed using IBM TERSE (new)"},
    {19, "19 - IBM LZ77 z Architecture (PFS)"},
    {96, "96 - JPG Compression"},
    {97, "97 - WavPack compressed data"},
};

// Writes the settings word first, low byte first, which is how fromPpmd loads it again. The
// encoder is built from that same word, so the data always matches the settings stated before it.
bool toPpmd(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    DataBuffer word;
    word.appendUint16_le(PpmdSettings::kZipWriterWord);
    if (!output.writeBytes(word, log)) return log.fail("Failed to write PPMD params.");
    LogNull quiet;
    // The result is dereferenced without a test because the word is a constant of PpmdSettings
    // itself, not input.
    const auto encoder = makePpmdEncoder(*PpmdSettings::fromZipWord(PpmdSettings::kZipWriterWord, quiet));
    return runCodec(*encoder, source, output, log) || log.fail("Failed to PPMD compress to output.");
}

bool toLzma(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    // The prefix goes straight to the output, so a later failure of the coder leaves it there.
    if (!output.writeBytes(kLzmaPrefix, log)) return log.fail("Failed to write LZMA params.");
    return lzmaCompressToOutput(source, output, log) || log.fail("Failed to write LZMA compressed data.");
}

}  // namespace

bool compressEntry(int method, int level, _vnDataSource& source, _vnOutput& output, LogBase& log) {
    // In each case the message on the right of || is logged only when the codec on the left has
    // failed. A method without a case, Deflate64 among them, is refused before anything is read or
    // written.
    switch (method) {
        case kStored:
            return source.copyToOutput(output, log) || log.fail("Failed to copy uncompressed file data to zip.");
        case kDeflated:
            return VantrelDeflate::deflateFromSource(DeflateFormat::Raw, source, output, level, log) ||
                   log.fail("Deflate source to output failed.");
        case kBzip2:
            return VantrelBzip2::bzipSourceToOutput(source, output, log) ||
                   log.fail("Failed to write BZIP2 compressed data.");
        case kLzma: return toLzma(source, output, log);
        case kPpmd: return toPpmd(source, output, log);
        default:
            log.LogError("Invalid compression method.");
            log.LogDataLong("compressionMethod", method);
            return false;
    }
}

bool decompressEntry(int method, uint16_t flags, uint64_t uncompressedSize, _vnDataSource& source, _vnOutput& output,
                     LogBase& log) {
    for (const Decoder& decoder : kDecoders) {
        if (decoder.method != method) continue;
        LogContextExitor context(log, decoder.context);
        return decoder.decode({flags, uncompressedSize, source, output, log});
    }
    // Reached when no row matches. Method 97 logs its number and the WavPack line, while a number
    // in neither table logs just the number.
    log.LogError("Unsupported compression method.");
    log.LogDataLong("_cMethod", method);
    for (const auto& [number, description] : kUnsupportedMethods) {
        if (number == method) log.LogInfo(description);
    }
    return false;
}

}  // namespace vantrel::zip
