// Tar: writes, lists and extracts TAR archives, plain or compressed.
#pragma once

#include "archive/tar/tar_writer.h"
#include "archive/tar/untar.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;
class MethodFrame;

class ClsTar final : public ClsBase {
public:
    using Text = std::string_view;

    TarContents contents;
    TarFilter filter;
    UntarSettings untar;
    bool CaptureXmlListing = false;
    std::string XmlListing;

    const std::string& get_DirPrefix() const { return contents.dirPrefix; }
    void put_DirPrefix(Text prefix);
    Text get_WriteFormat() const;
    void put_WriteFormat(Text format);
    int get_NumDirRoots() const { return static_cast<int>(contents.dirRoots.size()); }

    bool AddDirRoot(Text dirPath);
    bool AddDirRoot2(Text pathPrefix, Text dirPath);
    bool AddFile(Text path);
    bool AddFile2(Text path, Text pathWithinTar);
    bool ClearDirRootsAndFiles();
    bool GetDirRoot(int index, std::string& out);

    bool WriteTar(Text path) { return write("WriteTar", "outputFile", path, nullptr); }
    bool WriteTarBz2(Text path);
    bool WriteTarGz(Text path);
    bool CreateDeb(Text controlPath, Text dataPath, Text debPath);

    int Untar(Text path);
    int UntarFromMemory(ByteView archive);
    bool UntarBz2(Text path);
    bool UntarGz(Text path);
    bool UntarZ(Text path);
    bool UntarFirstMatchingToBd(Text path, Text pattern, ClsBinData& out);
    bool UntarFirstMatchingToMemory(ByteView archive, Text pattern, DataBuffer& out);
    bool VerifyTar(Text path);
    bool ListXml(Text path, std::string& out);

private:
    bool addDirRoot(Text prefix, Text path);
    bool write(Text method, Text pathTag, Text path, StreamCodec* compressor);
    /// The number of members, or -1.
    int untarPlain(MethodFrame& call, _vnDataSource& source, bool extract);
    bool untarCompressed(Text method, Text path, StreamCodec& decoder, Text decodingFailed, Text endFailed);
    template <class Read>
    int runExtractor(MethodFrame& call, _vnDataSource& source, const UntarSettings& settings, Read read);
};

}  // namespace vantrel
