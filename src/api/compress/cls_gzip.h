// Gzip: the gzip format between files, memory and text, with the fields of its header as properties.
#pragma once

#include "compress/deflate/deflate_format.h"
#include "compress/gzip/gzip_header.h"
#include "frame/cls_base.h"
#include "text/time/sys_time.h"

namespace vantrel {

class ClsBinData;
class ClsDateTime;
class GzipDecoder;
class TransferFrame;

class ClsGzip final : public ClsBase {
public:
    using Text = std::string_view;

    /// The name, comment and extra data: written by every compression, and replaced by every header read.
    GzipHeader header;
    bool UseCurrentDate = false;

    int get_CompressionLevel() const { return level_; }
    void put_CompressionLevel(int level);
    std::string get_LastModStr() const;
    void put_LastModStr(Text date);
    Ref<ClsDateTime> GetDt();
    bool SetDt(ClsDateTime& dateTime);

    /// Files and memory (cls_gzip.cpp).
    bool CompressFile(Text inPath, Text outPath);
    bool CompressFile2(Text inPath, Text embeddedName, Text outPath);
    bool CompressFileToMem(Text inPath, DataBuffer& out);
    bool CompressMemory(ByteView data, DataBuffer& out);
    bool CompressMemToFile(ByteView data, Text outPath);
    bool CompressBd(ClsBinData& binData);
    bool UncompressFile(Text inPath, Text outPath);
    bool UncompressFileToMem(Text inPath, DataBuffer& out);
    bool UncompressMemory(ByteView data, DataBuffer& out);
    bool UncompressMemToFile(ByteView data, Text outPath);
    bool UncompressBd(ClsBinData& binData);
    bool ExamineFile(Text path);
    bool ExamineMemory(ByteView data);
    bool ReadFile(Text path, DataBuffer& out);
    bool WriteFile(Text path, ByteView data);

    /// Text (cls_gzip_text.cpp).
    bool CompressString(Text text, Text charset, DataBuffer& out);
    bool CompressStringENC(Text text, Text charset, Text encoding, std::string& out);
    bool CompressStringToFile(Text text, Text charset, Text outPath);
    bool UncompressString(ByteView data, Text charset, std::string& out);
    bool UncompressStringENC(Text encoded, Text charset, Text encoding, std::string& out);
    bool UncompressFileToString(Text inPath, Text charset, std::string& out);
    bool DeflateStringENC(Text text, Text charset, Text encoding, std::string& out);
    bool InflateStringENC(Text encoded, Text charset, Text encoding, std::string& out);
    bool Encode(ByteView data, Text encoding, std::string& out);
    bool Decode(Text encoded, Text encoding, DataBuffer& out);
    bool XfdlToXml(Text xfdl, std::string& out);
    bool UnTarGz(Text tgzPath, Text untarDir, bool noAbsolute);

private:
    VantrelSysTime lastModLocal() const;
    bool openWithItsTime(TransferFrame& call, Text inPath);
    bool compressFileAs(TransferFrame& call, Text inPath, Text embeddedName, Text outPath);
    bool writeGzipMember(TransferFrame& call);

    bool readGzipMembers(TransferFrame& call);
    bool readFirstHeader(TransferFrame& call);
    bool takeHeaderOf(const GzipDecoder& decoder, bool succeeded);
    bool uncompressToFile(TransferFrame& call, std::string outPath, bool reportUnsetTime);
    std::optional<std::string> chooseOutputPath(LogBase& log) const;
    bool uncompressToText(TransferFrame& call, Text charset, Text failure, std::string& out);

    int level_ = kDefaultDeflateLevel;
    VantrelFileTime lastMod_;
    bool lastModSet_ = false;  ///< headers carry `lastMod_` only once it has been set, or taken from a file
    std::string sourcePath_;   ///< the gzip file read last, after which an output without a name is called
};

}  // namespace vantrel
