// Bz2: bzip2 between files and memory.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

// Offers bzip2 compression and decompression for each pairing of file and memory. The object
// declares no state of its own; a call takes its source and destination as arguments and reports
// success as a bool.
class ClsBz2 final : public ClsBase {
public:
    bool CompressFile(std::string_view inPath, std::string_view outPath);
    bool CompressFileToMem(std::string_view inPath, DataBuffer& out);
    bool CompressMemory(ByteView data, DataBuffer& out);
    bool CompressMemToFile(ByteView data, std::string_view outPath);

    bool UncompressFile(std::string_view inPath, std::string_view outPath);
    bool UncompressFileToMem(std::string_view inPath, DataBuffer& out);
    bool UncompressMemory(ByteView data, DataBuffer& out);
    bool UncompressMemToFile(ByteView data, std::string_view outPath);
};

}  // namespace vantrel
