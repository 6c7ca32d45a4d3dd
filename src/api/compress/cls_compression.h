// Compression: bytes, text, files and streams through one selectable algorithm, at once or in pieces.
#pragma once

#include <optional>

#include "compress/vantrel_compress.h"
#include "frame/cls_base.h"
#include "text/charset/character_gatherer.h"
#include "text/charset/cls_encode.h"
#include "text/charset/code_pages.h"

namespace vantrel {

class ClsBinData;
class ClsStream;
class ClsStringBuilder;
class MethodFrame;

class ClsCompression final : public ClsBase, public _clsEncode {
public:
    using Text = std::string_view;

    /// The methods that work in pieces come in threes, such as BeginCompressBytes, MoreCompressBytes and
    /// EndCompressBytes. Each three are one function here; the end takes an empty piece.
    enum class Step { Begin, More, End };

    ClsCompression() { charset_.setByCodePage(kCodePageAnsi); }

    Text get_Algorithm() const;
    void put_Algorithm(Text name);
    Text get_Charset() const { return charset_.getName(); }
    void put_Charset(Text name) { charset_.setByName(name); }
    int get_DeflateLevel() const { return compressor_.level; }
    void put_DeflateLevel(int level);

    /// At once (cls_compression.cpp).
    bool CompressBytes(ByteView data, DataBuffer& out);
    bool CompressBytesENC(ByteView data, std::string& out);
    bool CompressString(Text text, DataBuffer& out);
    bool CompressStringENC(Text text, std::string& out);
    bool CompressBd(ClsBinData& binData);
    bool CompressSb(ClsStringBuilder& text, ClsBinData& out);
    bool CompressFile(Text inPath, Text outPath);
    bool DecompressBytes(ByteView data, DataBuffer& out);
    bool DecompressBytesENC(Text encoded, DataBuffer& out);
    bool DecompressString(ByteView data, std::string& out);
    bool DecompressStringENC(Text encoded, std::string& out);
    bool DecompressBd(ClsBinData& binData);
    bool DecompressSb(ClsBinData& binData, ClsStringBuilder& out);
    bool DecompressFile(Text inPath, Text outPath);

    /// In pieces (cls_compression_pieces.cpp).
    bool compressBytesPiece(Step step, ByteView piece, DataBuffer& out);
    bool compressBytesEncPiece(Step step, ByteView piece, std::string& out);
    bool compressStringPiece(Step step, Text piece, DataBuffer& out);
    bool compressStringEncPiece(Step step, Text piece, std::string& out);
    bool decompressBytesPiece(Step step, ByteView piece, DataBuffer& out);
    bool decompressBytesEncPiece(Step step, Text piece, DataBuffer& out);
    bool decompressStringPiece(Step step, ByteView piece, std::string& out);
    bool decompressStringEncPiece(Step step, Text piece, std::string& out);
    bool CompressStream(ClsStream& stream);
    bool DecompressStream(ClsStream& stream);

private:
    using BytesOperation = decltype(&VantrelCompress::compressBytes);
    using FileOperation = decltype(&VantrelCompress::compressFile);
    using PieceOperation = bool (ClsCompression::*)(Step, ByteView, DataBuffer&, LogBase&);

    bool compress(MethodFrame& call, ByteView data, DataBuffer& out);
    bool decompress(MethodFrame& call, ByteView data, DataBuffer& out);
    bool compressText(MethodFrame& call, Text text, DataBuffer& out);
    bool transformBinData(Text method, BytesOperation operation, ClsBinData& binData);
    bool transformFile(Text method, FileOperation operation, Text inPath, Text outPath);
    DataBuffer decodeInput(Text encoded, LogBase& log);
    int codePageForReading();
    std::string charsetBytesToText(ByteView bytes, LogBase& log);
    static std::string readCharacters(CharacterGatherer& gatherer, ByteView bytes, bool isLast, LogBase& log);

    bool compressPiece(Step step, ByteView piece, DataBuffer& out, LogBase& log);
    bool decompressPiece(Step step, ByteView piece, DataBuffer& out, LogBase& log);
    bool compressTextPiece(Step step, Text piece, DataBuffer& out, LogBase& log);
    bool decompressTextPiece(Step step, ByteView piece, std::string& out, LogBase& log);
    bool encodeStreamChunk(Step step, ByteView chunk, std::string& out, LogBase& log);
    DataBuffer decodeStreamChunk(Step step, Text chunk, LogBase& log);
    bool usesBase64() const;
    bool pump(Text method, PieceOperation operation, ClsStream& stream);

    VantrelCompress compressor_;
    _vnCharset charset_;

    /// What falls between two pieces: less than a base64 group each way, and less than a character.
    DataBuffer heldBytes_;
    std::string heldText_;
    std::optional<CharacterGatherer> heldCharacters_;
};

}  // namespace vantrel
