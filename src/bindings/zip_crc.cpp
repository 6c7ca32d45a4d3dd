/*
 * Binds ClsZipCrc to Python as ZipCrc, pairing each method with its signature and help text. A CRC
 * comes either from one call on complete data or from a running value that the object keeps
 * between calls.
 */
#include "api/archive/cls_zip_crc.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

// A running CRC needs BeginStream first, then MoreData for each piece in order. CRC-32 of no bytes
// is 0, so FileCrc gives 0 for an empty file too.
const PythonType zipCrcType = type<ClsZipCrc>("ZipCrc", "Computes the CRC-32 that ZIP archives record.", {logMembers(), taskCallerMembers<ClsZipCrc>()}, {
    query<&ClsZipCrc::CalculateCrc>("CalculateCrc(data)", "The CRC of bytes."),
    query<&ClsZipCrc::CrcBd>("CrcBd(binData)", "The CRC of the bytes of a BinData."),
    query<&ClsZipCrc::CrcSb>("CrcSb(builder, charset)", "The CRC of the text of a StringBuilder in a charset."),
    query<&ClsZipCrc::CrcString>("CrcString(text, charset)", "The CRC of a text in a charset."),
    query<&ClsZipCrc::FileCrc>("FileCrc(path)", "The CRC of a file; 0 when it cannot be read."),
    query<&ClsZipCrc::BeginStream>("BeginStream()", "Starts a running CRC."),
    query<&ClsZipCrc::MoreData>("MoreData(data)", "Adds bytes to the running CRC."),
    query<&ClsZipCrc::EndStream>("EndStream()", "The running CRC so far."),
    action<&ClsZipCrc::ToHex>("ToHex(crc)", "A CRC as eight hex digits."),
});

}  // namespace vantrel
