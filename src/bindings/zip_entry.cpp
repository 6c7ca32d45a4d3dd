/*
 * Ties the members of ClsZipEntry to their Python names, signatures and help texts, while the work
 * itself is done in that class. The table goes from the properties to the ways of getting content
 * out, then to those that change it and those that move on to another entry. The Extract, Inflate
 * and Unzip methods yield the content itself. The Copy methods hand out the bytes as the archive
 * holds them, so whoever takes them has to decrypt and decompress them. The Replace methods drop
 * the earlier content, and the Append methods keep it and add at its end.
 */
#include "api/archive/cls_zip_entry.h"
#include "api/fs/cls_stream.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

// A property with one function between its angle brackets has a getter alone, and one with two has
// a setter as well. Sizes come in pairs because the shorter names are capped: for content of
// 5000000000 bytes, UncompressedLength gives 4294967295 and UncompressedLength64 the true figure.
// Crc is signed, so a CRC of 0xFFFFFFFF reads as -1, and masking it with 0xFFFFFFFF in Python
// gives the unsigned value. SetDt is coarse because the DOS time in a ZIP header counts seconds in
// twos, so an odd second cannot be held there.
const PythonType zipEntryType = type<ClsZipEntry>("ZipEntry", "One entry of a Zip object's archive.", {logMembers(), heartbeatMembers(), taskCallerMembers<ClsZipEntry>()}, {

    property<&ClsZipEntry::get_FileName, &ClsZipEntry::put_FileName>("FileName", "The path inside the archive."),
    property<&ClsZipEntry::get_FileNameHex>("FileNameHex", "The stored bytes of the name, in hex."),
    property<&ClsZipEntry::get_Comment, &ClsZipEntry::put_Comment>("Comment", "The comment of the entry."),
    property<&ClsZipEntry::get_EntryID>("EntryID", "The number by which Zip.GetEntryByID finds the entry."),
    property<&ClsZipEntry::get_EntryType>("EntryType", "0 read from an archive, 1 a local file, 2 in memory, 4 a new directory."),
    property<&ClsZipEntry::get_IsDirectory>("IsDirectory", "Whether the entry is a directory."),
    property<&ClsZipEntry::get_Crc>("Crc", "The CRC-32 of the content, as a signed number."),
    property<&ClsZipEntry::get_CompressedLength>("CompressedLength", "The stored size, at most 4294967295."),
    property<&ClsZipEntry::get_CompressedLength64>("CompressedLength64", "The stored size."),
    property<&ClsZipEntry::get_UncompressedLength>("UncompressedLength", "The size of the content, at most 4294967295."),
    property<&ClsZipEntry::get_UncompressedLength64>("UncompressedLength64", "The size of the content."),
    property<&ClsZipEntry::get_CompressionLevel, &ClsZipEntry::put_CompressionLevel>("CompressionLevel", "From 0 to 9."),
    property<&ClsZipEntry::get_CompressionMethod, &ClsZipEntry::put_CompressionMethod>("CompressionMethod", "0 stored, 8 deflate, 12 bzip2, 14 LZMA, 98 PPMd."),
    property<&ClsZipEntry::get_IsAesEncrypted>("IsAesEncrypted", "Whether the entry was read with AES encryption."),
    property<&ClsZipEntry::get_EncryptionKeyLen>("EncryptionKeyLen", "The AES key length in bits, or 0."),
    property<&ClsZipEntry::get_TextFlag, &ClsZipEntry::put_TextFlag>("TextFlag", "Whether the entry is marked as text when written."),
    property<&ClsZipEntry::get_FileDateTimeStr, &ClsZipEntry::put_FileDateTimeStr>("FileDateTimeStr", "The modification time in RFC 822 form."),
    action<&ClsZipEntry::GetDt>("GetDt()", "The modification time."),
    query<&ClsZipEntry::SetDt>("SetDt(dateTime)", "Sets the modification time, to two seconds."),

    action<&ClsZipEntry::Extract>("Extract(directory)", "Extracts the entry to its path below a directory."),
    action<&ClsZipEntry::ExtractInto>("ExtractInto(directory)", "Extracts the entry directly into a directory."),
    action<&ClsZipEntry::Inflate>("Inflate()", "The content."),
    action<&ClsZipEntry::UnzipToBd>("UnzipToBd(binData)", "Appends the content to a BinData."),
    action<&ClsZipEntry::UnzipToStream>("UnzipToStream(stream)", "Writes the content to a Stream and ends it."),
    action<&ClsZipEntry::UnzipToString>("UnzipToString(lineEnds, charset)", "The content as text. Line ends: 0 as stored, 1 LF, 2 CRLF."),
    action<&ClsZipEntry::UnzipToSb>("UnzipToSb(lineEnds, charset, builder)", "Appends the content as text to a StringBuilder."),
    action<&ClsZipEntry::Copy>("Copy()", "The stored bytes, still compressed and encrypted."),
    action<&ClsZipEntry::CopyToBase64>("CopyToBase64()", "The stored bytes in base64."),
    action<&ClsZipEntry::CopyToHex>("CopyToHex()", "The stored bytes in hex."),

    action<&ClsZipEntry::ReplaceData>("ReplaceData(data)", "Replaces the content."),
    action<&ClsZipEntry::ReplaceString>("ReplaceString(text, charset)", "Replaces the content by a text."),
    action<&ClsZipEntry::AppendData>("AppendData(data)", "Adds bytes to the content."),
    action<&ClsZipEntry::AppendString>("AppendString(text, charset)", "Adds a text to the content."),

    action<&ClsZipEntry::NextEntry>("NextEntry()", "The following entry."),
    action<&ClsZipEntry::NextMatchingEntry>("NextMatchingEntry(pattern)", "The next entry whose name matches, in any case."),
});

}  // namespace vantrel
