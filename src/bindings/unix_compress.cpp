#include "api/compress/cls_unix_compress.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType unixCompressType = type<ClsUnixCompress>("UnixCompress", "Reads and writes .Z data; also reads gzip.", {logMembers(), heartbeatMembers(), abortMembers(), taskCallerMembers<ClsUnixCompress>()}, {
    action<&ClsUnixCompress::CompressFile>("CompressFile(inPath, outPath)", "Compresses a file into another, or into a directory as NAME.Z."),
    action<&ClsUnixCompress::CompressFileToMem>("CompressFileToMem(inPath)", "The compressed form of a file."),
    action<&ClsUnixCompress::CompressMemory>("CompressMemory(data)", "The compressed form of bytes."),
    action<&ClsUnixCompress::CompressMemToFile>("CompressMemToFile(data, outPath)", "Compresses bytes into a file."),
    action<&ClsUnixCompress::CompressString>("CompressString(text, charset)", "The compressed form of a text, with a byte-order mark unless the charset begins with \"no-bom-\"."),
    action<&ClsUnixCompress::CompressStringToFile>("CompressStringToFile(text, charset, outPath)", "Compresses a text into a file, as CompressString does."),
    action<&ClsUnixCompress::UncompressFile>("UncompressFile(inPath, outPath)", "Decompresses a file into another, or into a directory without its extension."),
    action<&ClsUnixCompress::UncompressFileToMem>("UncompressFileToMem(inPath)", "The decompressed content of a file."),
    action<&ClsUnixCompress::UncompressFileToString>("UncompressFileToString(inPath, charset)", "The decompressed content of a file, as text."),
    action<&ClsUnixCompress::UncompressMemory>("UncompressMemory(data)", "The decompressed content of bytes."),
    action<&ClsUnixCompress::UncompressMemToFile>("UncompressMemToFile(data, outPath)", "Decompresses bytes into a file."),
    action<&ClsUnixCompress::UncompressString>("UncompressString(data, charset)", "The decompressed content of bytes, as text."),
    action<&ClsUnixCompress::UnTarZ>("UnTarZ(inPath, untarRoot, noAbsolute)", "Extracts a .tar.Z file below a directory."),
});

}  // namespace vantrel
