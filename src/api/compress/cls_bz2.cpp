/*
 * Runs bzip2 in either direction between files and memory. Each method names its source, then its
 * destination, and then runs an encoder or a decoder through a TransferFrame. The steps are joined
 * by &&, so their order matters: if the source fails, the destination is not set up, and no codec
 * is made until both ends are ready.
 */
#include "api/compress/cls_bz2.h"

#include "api/compress/transfer_frame.h"
#include "compress/bzip2/bzip2.h"

namespace vantrel {

bool ClsBz2::CompressFile(std::string_view inPath, std::string_view outPath) {
    TransferFrame call(*this, "CompressFile");
    // The encoder is a temporary that lives until the end of this expression, and so for the whole
    // of run.
    return call.fromFile(inPath) && call.toFile(outPath) && call.run(*makeBzip2Encoder());
}

bool ClsBz2::CompressFileToMem(std::string_view inPath, DataBuffer& out) {
    TransferFrame call(*this, "CompressFileToMem");
    return call.fromFile(inPath) && call.toMemory(out) && call.run(*makeBzip2Encoder());
}

bool ClsBz2::CompressMemory(ByteView data, DataBuffer& out) {
    TransferFrame call(*this, "CompressMemory");
    return call.fromMemory(data) && call.toMemory(out) && call.run(*makeBzip2Encoder());
}

bool ClsBz2::CompressMemToFile(ByteView data, std::string_view outPath) {
    TransferFrame call(*this, "CompressMemToFile");
    return call.fromMemory(data) && call.toFile(outPath) && call.run(*makeBzip2Encoder());
}

bool ClsBz2::UncompressFile(std::string_view inPath, std::string_view outPath) {
    TransferFrame call(*this, "UncompressFile");
    // The input is tried first, so a bad inPath ends the call before toFile is asked for outPath.
    return call.fromFile(inPath) && call.toFile(outPath) && call.run(*makeBzip2Decoder());
}

bool ClsBz2::UncompressFileToMem(std::string_view inPath, DataBuffer& out) {
    TransferFrame call(*this, "UncompressFileToMem");
    return call.fromFile(inPath) && call.toMemory(out) && call.run(*makeBzip2Decoder());
}

bool ClsBz2::UncompressMemory(ByteView data, DataBuffer& out) {
    TransferFrame call(*this, "UncompressMemory");
    return call.fromMemory(data) && call.toMemory(out) && call.run(*makeBzip2Decoder());
}

bool ClsBz2::UncompressMemToFile(ByteView data, std::string_view outPath) {
    TransferFrame call(*this, "UncompressMemToFile");
    return call.fromMemory(data) && call.toFile(outPath) && call.run(*makeBzip2Decoder());
}

}  // namespace vantrel
