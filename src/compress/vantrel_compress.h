// Runs the codec that a setting selects: on whole buffers, on files, or on data that comes in pieces.
#pragma once

#include <array>
#include <memory>

#include "compress/deflate/deflate_format.h"
#include "compress/stream_codec.h"

namespace vantrel {

class ProgressMonitor;
class Transfer;

enum class CompressionAlgorithm {
    None,
    Deflate,
    Bzip2,
    Lzw,  ///< without the two magic bytes of a .Z file, and not in pieces
    Ppmd,
    Zlib,
    Gzip,
};

/// Every operation appends to `out`, where a part of the result may be left after a failure.
class VantrelCompress {
public:
    CompressionAlgorithm algorithm = CompressionAlgorithm::Ppmd;
    /// For deflate, zlib and gzip. Pieces and gzip files are always compressed at the default level.
    int level = kDefaultDeflateLevel;

    [[nodiscard]] bool compressBytes(ByteView input, DataBuffer& out, ProgressMonitor& progress, LogBase& log) const;
    [[nodiscard]] bool decompressBytes(ByteView input, DataBuffer& out, ProgressMonitor& progress, LogBase& log) const;
    [[nodiscard]] bool compressFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress,
                                    LogBase& log) const;
    [[nodiscard]] bool decompressFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress,
                                      LogBase& log) const;

    /// bzip2 and PPMd refuse an empty first piece. Each piece of zlib data is complete and ends with a flush marker.
    [[nodiscard]] bool beginCompress(ByteView piece, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool moreCompress(ByteView piece, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool endCompress(DataBuffer& out, LogBase& log);

    /// PPMd refuses an empty first piece. The end fails if the data was cut short.
    [[nodiscard]] bool beginDecompress(ByteView piece, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool moreDecompress(ByteView piece, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool endDecompress(DataBuffer& out, LogBase& log);

private:
    /// The run under way for each algorithm.
    using Runs = std::array<std::unique_ptr<StreamCodec>, static_cast<size_t>(CompressionAlgorithm::Gzip) + 1>;

    bool compress(Transfer& transfer, LogBase& log) const;
    bool decompress(Transfer& transfer, LogBase& log) const;
    std::unique_ptr<StreamCodec> makePieceEncoder() const;
    std::unique_ptr<StreamCodec> makePieceDecoder() const;
    bool compressPiece(ByteView piece, DataBuffer& out, LogBase& log);
    bool noteAbort(std::string_view line, LogBase& log) const;
    bool usesDeflate() const;
    std::unique_ptr<StreamCodec>& runOf(Runs& runs) const { return runs[static_cast<size_t>(algorithm)]; }

    Runs encoders_;
    Runs decoders_;
};

}  // namespace vantrel
