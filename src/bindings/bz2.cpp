#include "api/compress/cls_bz2.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType bz2Type = type<ClsBz2>("Bz2", "Reads and writes bzip2 data.", {logMembers(), heartbeatMembers(), abortMembers(), taskCallerMembers<ClsBz2>()}, {
    action<&ClsBz2::CompressFile>("CompressFile(inPath, outPath)", "Compresses a file into another."),
    action<&ClsBz2::CompressFileToMem>("CompressFileToMem(inPath)", "The compressed form of a file."),
    action<&ClsBz2::CompressMemory>("CompressMemory(data)", "The compressed form of bytes; empty for none."),
    action<&ClsBz2::CompressMemToFile>("CompressMemToFile(data, outPath)", "Compresses bytes into a file."),
    action<&ClsBz2::UncompressFile>("UncompressFile(inPath, outPath)", "Decompresses a file into another."),
    action<&ClsBz2::UncompressFileToMem>("UncompressFileToMem(inPath)", "The decompressed content of a file."),
    action<&ClsBz2::UncompressMemory>("UncompressMemory(data)", "The decompressed content of one or more joined streams."),
    action<&ClsBz2::UncompressMemToFile>("UncompressMemToFile(data, outPath)", "Decompresses bytes into a file."),
});

}  // namespace vantrel
