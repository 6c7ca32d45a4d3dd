#include "api/compress/cls_gzip.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType gzipType = type<ClsGzip>("Gzip", "Reads and writes gzip data.", {logMembers(), heartbeatMembers(), abortMembers(), taskCallerMembers<ClsGzip>()}, {
    field<&ClsGzip::header, &GzipHeader::filename>("Filename", "The file name in the header: read last, or to be written."),
    field<&ClsGzip::header, &GzipHeader::comment>("Comment", "The comment in the header."),
    field<&ClsGzip::header, &GzipHeader::extraData>("ExtraData", "The extra field of the header, at most 65535 bytes."),
    property<&ClsGzip::get_LastModStr, &ClsGzip::put_LastModStr>("LastModStr", "The time in the header, as an RFC 822 date."),
    property<&ClsGzip::get_CompressionLevel, &ClsGzip::put_CompressionLevel>("CompressionLevel", "From 0 (store) to 9 (smallest); 6 at first."),
    field<&ClsGzip::UseCurrentDate>("UseCurrentDate", "Whether decompressed files keep the present time instead of the header's."),
    action<&ClsGzip::GetDt>("GetDt()", "The time in the header."),
    action<&ClsGzip::SetDt>("SetDt(dt)", "Sets the time for the headers of data that does not come from a file."),

    action<&ClsGzip::CompressFile>("CompressFile(inPath, outPath)", "Compresses a file into another, or into a directory as NAME.gz."),
    action<&ClsGzip::CompressFile2>("CompressFile2(inPath, embeddedName, outPath)", "As CompressFile, with another name in the header."),
    action<&ClsGzip::CompressFileToMem>("CompressFileToMem(inPath)", "The compressed form of a file."),
    action<&ClsGzip::CompressMemory>("CompressMemory(data)", "The compressed form of bytes."),
    action<&ClsGzip::CompressMemToFile>("CompressMemToFile(data, outPath)", "Compresses bytes into a file."),
    action<&ClsGzip::CompressBd>("CompressBd(bd)", "Compresses a BinData in place."),
    action<&ClsGzip::CompressString>("CompressString(text, charset)", "The compressed form of a text."),
    action<&ClsGzip::CompressStringENC>("CompressStringENC(text, charset, encoding)", "The compressed form of a text, in an encoding such as base64."),
    action<&ClsGzip::CompressStringToFile>("CompressStringToFile(text, charset, outPath)", "Compresses a text into a file."),

    action<&ClsGzip::UncompressFile>("UncompressFile(inPath, outPath)", "Decompresses a file into another or into a directory; an empty outPath takes the stored name."),
    action<&ClsGzip::UncompressFileToMem>("UncompressFileToMem(inPath)", "The decompressed content of a file."),
    action<&ClsGzip::UncompressFileToString>("UncompressFileToString(inPath, charset)", "The decompressed content of a file, as text."),
    action<&ClsGzip::UncompressMemory>("UncompressMemory(data)", "The decompressed content of one or more joined members."),
    action<&ClsGzip::UncompressMemToFile>("UncompressMemToFile(data, outPath)", "Decompresses bytes into a file; an empty outPath takes the stored name."),
    action<&ClsGzip::UncompressBd>("UncompressBd(bd)", "Decompresses a BinData in place."),
    action<&ClsGzip::UncompressString>("UncompressString(data, charset)", "The decompressed content of bytes, as text."),
    action<&ClsGzip::UncompressStringENC>("UncompressStringENC(encodedText, charset, encoding)", "The decompressed content of encoded data, as text."),
    query<&ClsGzip::ExamineFile>("ExamineFile(path)", "Reads a file's first header into the properties, and tells whether there is one."),
    query<&ClsGzip::ExamineMemory>("ExamineMemory(data)", "As ExamineFile, for bytes."),

    action<&ClsGzip::DeflateStringENC>("DeflateStringENC(text, charset, encoding)", "A text as encoded raw deflate data, without header or checksum."),
    action<&ClsGzip::InflateStringENC>("InflateStringENC(encodedText, charset, encoding)", "The text in encoded raw deflate data."),
    action<&ClsGzip::XfdlToXml>("XfdlToXml(xfdlText)", "The XML of a compressed XFDL form."),
    action<&ClsGzip::UnTarGz>("UnTarGz(tgzPath, untarDir, noAbsolute)", "Extracts a .tar.gz file below a directory."),
    action<&ClsGzip::Encode>("Encode(data, encoding)", "Bytes as text in an encoding such as base64 or hex."),
    action<&ClsGzip::Decode>("Decode(encodedText, encoding)", "The bytes of an encoded text."),
    action<&ClsGzip::ReadFile>("ReadFile(path)", "The bytes of a file as they are."),
    action<&ClsGzip::WriteFile>("WriteFile(path, data)", "Creates or replaces a file with bytes as they are."),
});

}  // namespace vantrel
