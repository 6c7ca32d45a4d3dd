// UnixCompress: the .Z format between files, memory and text. Data that proves to be gzip is decompressed too.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

// Adds no fields to ClsBase: what a call needs is passed as arguments or lives in its own
// TransferFrame, so one call leaves no setting behind for the next.
class ClsUnixCompress final : public ClsBase {
public:
    bool CompressFile(std::string_view inPath, std::string_view outPath);
    bool CompressFileToMem(std::string_view inPath, DataBuffer& out);
    bool CompressMemory(ByteView data, DataBuffer& out);
    bool CompressMemToFile(ByteView data, std::string_view outPath);
    // The charset names the encoding that the text is put into before it is compressed.
    bool CompressString(std::string_view text, std::string_view charset, DataBuffer& out);
    bool CompressStringToFile(std::string_view text, std::string_view charset, std::string_view outPath);

    bool UncompressFile(std::string_view inPath, std::string_view outPath);
    bool UncompressFileToMem(std::string_view inPath, DataBuffer& out);
    // Text is appended to the string, so what it held before stays in front.
    bool UncompressFileToString(std::string_view inPath, std::string_view charset, std::string& out);
    bool UncompressMemory(ByteView data, DataBuffer& out);
    bool UncompressMemToFile(ByteView data, std::string_view outPath);
    bool UncompressString(ByteView data, std::string_view charset, std::string& out);
    bool UnTarZ(std::string_view inPath, std::string_view untarRoot, bool noAbsolute);
};

}  // namespace vantrel
