#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "api/archive/zip_exe_members.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

template <auto member>
using SettingOf = std::remove_reference_t<decltype(std::declval<ZipSystem&>().*member)>;

template <auto member>
const SettingOf<member>& getSetting(ClsZip& zip) {
    return zip.model().*member;
}

template <auto member>
void putSetting(ClsZip& zip, SettingOf<member> value) {
    zip.model().*member = std::move(value);
}

/// A property that is a data member of the archive model.
template <auto member>
Member setting(std::string_view name, std::string_view summary) {
    return property<getSetting<member>, putSetting<member>>(name, summary);
}

}  // namespace

const PythonType zipType = type<ClsZip>("Zip", "Reads, edits and writes ZIP archives.", {logMembers(), optionMembers(), abortMembers(), heartbeatMembers(), percentDoneMembers(), zipExeMembers(), taskCallerMembers<ClsZip>()}, {

    field<&ClsZip::archive, &ZipArchive::fileName>("FileName", "The path that WriteZip writes."),
    field<&ClsZip::archive, &ZipArchive::comment>("Comment", "The comment of the archive."),
    setting<&ZipSystem::oemCodePage>("OemCodePage", "The code page of entry names; 65001 for UTF-8."),
    setting<&ZipSystem::tempDir>("TempDir", "Where the new archive is built when the opened one is replaced."),
    setting<&ZipSystem::ignoreAccessDenied>("IgnoreAccessDenied", "Whether files that may not be read or written are passed over."),
    query<&ClsZip::NewZip>("NewZip(path)", "Starts an empty archive. Nothing is written yet."),
    action<&ClsZip::OpenZip>("OpenZip(path)", "Opens an archive file."),
    action<&ClsZip::OpenFromMemory>("OpenFromMemory(archive)", "Opens a copy of an archive in memory."),
    action<&ClsZip::OpenFromByteData>("OpenFromByteData(archive)", "The same as OpenFromMemory."),
    action<&ClsZip::OpenBd>("OpenBd(binData)", "Opens a copy of the archive in a BinData."),
    query<&ClsZip::CloseZip>("CloseZip()", "Drops the entries and closes the file."),
    action<&ClsZip::WriteZip>("WriteZip()", "Writes the archive to FileName and opens that file."),
    action<&ClsZip::WriteZipAndClose>("WriteZipAndClose()", "Writes the archive to FileName and empties the object."),
    action<&ClsZip::WriteBd>("WriteBd(binData)", "Appends the archive to a BinData."),
    action<&ClsZip::WriteToMemory>("WriteToMemory()", "The bytes of the archive."),
    action<&ClsZip::QuickAppend>("QuickAppend(zipPath)", "Adds the entries to an archive file without rewriting it."),

    setting<&ZipSystem::zipx>("Zipx", "Whether new entries are compressed with ZipxDefaultAlg."),
    property<&ClsZip::get_ZipxDefaultAlg, &ClsZip::put_ZipxDefaultAlg>("ZipxDefaultAlg", "deflate, bzip2, lzma or ppmd."),
    setting<&ZipSystem::textFlag>("TextFlag", "Whether new entries are marked as text."),
    query<&ClsZip::SetCompressionLevel>("SetCompressionLevel(level)", "From 0 (store) to 9, for all entries that are not compressed yet."),
    query<&ClsZip::AddNoCompressExtension>("AddNoCompressExtension(extension)", "Has files with this extension stored as they are."),
    query<&ClsZip::RemoveNoCompressExtension>("RemoveNoCompressExtension(extension)", "Has files with this extension compressed; * for all."),
    query<&ClsZip::IsNoCompressExtension>("IsNoCompressExtension(extension)", "Whether files with this extension are stored as they are."),

    property<&ClsZip::get_Encryption, &ClsZip::put_Encryption>("Encryption", "For new entries: 0 none, 4 AES. 1 to 3 only mark entries and encipher nothing. Opening an archive sets it."),
    property<&ClsZip::get_EncryptKeyLength, &ClsZip::put_EncryptKeyLength>("EncryptKeyLength", "The AES key length: 128, 192 or 256 bits."),
    property<&ClsZip::get_PasswordProtect, &ClsZip::put_PasswordProtect>("PasswordProtect", "Whether new entries get the weak traditional ZIP encryption."),
    setting<&ZipSystem::encryptPassword>("EncryptPassword", "The password for writing."),
    setting<&ZipSystem::decryptPassword>("DecryptPassword", "The password for reading."),
    setting<&ZipSystem::pwdProtCharset>("PwdProtCharset", "The charset of the password when reading traditional encryption. Writing uses OemCodePage."),
    query<&ClsZip::SetPassword>("SetPassword(password)", "Sets both passwords."),
    query<&ClsZip::VerifyPassword>("VerifyPassword()", "Whether DecryptPassword fits the first encrypted entry."),
    query<&ClsZip::IsPasswordProtected>("IsPasswordProtected(zipPath)", "Whether an archive file has the traditional encryption."),

    field<&ClsZip::selection, &ZipFileSelection::appendFromDir>("AppendFromDir", "The directory from which relative paths are added."),
    property<&ClsZip::get_PathPrefix, &ClsZip::put_PathPrefix>("PathPrefix", "A directory put in front of the names of added files."),
    setting<&ZipSystem::discardPaths>("DiscardPaths", "Whether files are added without their directories."),
    setting<&ZipSystem::clearArchiveAttribute>("ClearArchiveAttribute", "No effect: files have no archive attribute here."),
    query<&ClsZip::SetExclusions>("SetExclusions(patterns)", "Sets the patterns of paths that are not added."),
    action<&ClsZip::GetExclusions>("GetExclusions()", "The patterns of paths that are not added."),
    query<&ClsZip::ExcludeDir>("ExcludeDir(name)", "Has directories of this name neither added nor entered."),
    action<&ClsZip::AppendFiles>("AppendFiles(pattern, recurse)", "Adds a file, the content of a directory, or the files that match."),
    action<&ClsZip::AppendFilesEx>("AppendFilesEx(pattern, recurse, saveExtraPath, archiveOnly, includeHidden, includeSystem)", "AppendFiles with more choices."),
    action<&ClsZip::AppendMultiple>("AppendMultiple(patterns, recurse)", "AppendFiles for each string of a StringArray."),
    action<&ClsZip::AppendOneFileOrDir>("AppendOneFileOrDir(path, saveExtraPath)", "Adds one file, or one directory without its content."),
    action<&ClsZip::AppendZip>("AppendZip(zipPath)", "Adds the entries of another archive file."),
    action<&ClsZip::AppendString>("AppendString(name, text)", "Adds a text in UTF-8."),
    action<&ClsZip::AppendString2>("AppendString2(name, text, charset)", "Adds a text in a charset."),
    action<&ClsZip::AppendData>("AppendData(name, data)", "Adds bytes."),
    action<&ClsZip::AppendBd>("AppendBd(name, binData)", "Adds the bytes of a BinData."),
    action<&ClsZip::AppendDataEncoded>("AppendDataEncoded(name, encoding, encoded)", "Adds bytes given in an encoding such as base64."),
    action<&ClsZip::AppendCompressed>("AppendCompressed(name, deflated)", "Adds content given as raw deflate data."),
    action<&ClsZip::AppendBase64>("AppendBase64(name, deflated)", "Adds content given as raw deflate data in base64."),
    action<&ClsZip::AppendHex>("AppendHex(name, deflated)", "Adds content given as raw deflate data in hex."),
    action<&ClsZip::AppendNew>("AppendNew(name)", "Adds an empty file."),
    action<&ClsZip::AppendNewDir>("AppendNewDir(name)", "Adds a directory."),
    action<&ClsZip::InsertNew>("InsertNew(name, index)", "Adds an empty file at the end, whatever the index."),

    setting<&ZipSystem::caseSensitive>("CaseSensitive", "Whether GetEntryByName and the patterns for extracting heed case."),
    property<&ClsZip::get_NumEntries>("NumEntries", "The number of entries."),
    property<&ClsZip::get_FileCount>("FileCount", "The number of entries that are not directories."),
    property<&ClsZip::get_HasZipFormatErrors>("HasZipFormatErrors", "Whether the last open left out entries whose data overlap another's."),
    action<&ClsZip::FirstEntry>("FirstEntry()", "The first entry."),
    action<&ClsZip::FirstMatchingEntry>("FirstMatchingEntry(pattern)", "The first entry whose name matches, in any case."),
    action<&ClsZip::GetEntryByID>("GetEntryByID(entryId)", "The entry with this EntryID."),
    action<&ClsZip::GetEntryByIndex>("GetEntryByIndex(index)", "The entry at an index."),
    action<&ClsZip::GetEntryByName>("GetEntryByName(name)", "The first entry of this name."),
    action<&ClsZip::GetDirectoryAsXML>("GetDirectoryAsXML()", "The names as a tree of dir and file elements."),
    action<&ClsZip::DeleteEntry>("DeleteEntry(entry)", "Removes an entry. The file changes when the archive is written."),

    setting<&ZipSystem::overwriteExisting>("OverwriteExisting", "Whether extracting replaces files."),
    setting<&ZipSystem::clearReadOnlyAttr>("ClearReadOnlyAttr", "Whether read-only entries are extracted as writable files."),
    action<&ClsZip::Unzip>("Unzip(directory)", "Extracts everything and returns the number of files, or -1."),
    action<&ClsZip::UnzipInto>("UnzipInto(directory)", "Unzip, with all files in the one directory."),
    action<&ClsZip::UnzipNewer>("UnzipNewer(directory)", "Unzip, for entries that are newer than their files."),
    action<&ClsZip::UnzipMatching>("UnzipMatching(directory, pattern, unused)", "Unzip, for entries whose names match."),
    action<&ClsZip::UnzipMatchingInto>("UnzipMatchingInto(directory, pattern, unused)", "UnzipInto, for entries whose names match."),
    action<&ClsZip::Extract>("Extract(directory)", "Extracts everything."),
    action<&ClsZip::ExtractInto>("ExtractInto(directory)", "Extracts all files into the one directory."),
    action<&ClsZip::ExtractNewer>("ExtractNewer(directory)", "Extracts the entries that are newer than their files."),
    action<&ClsZip::ExtractMatching>("ExtractMatching(directory, pattern)", "Extracts the entries whose names match."),
    action<&ClsZip::ExtractOne>("ExtractOne(entry, directory)", "Extracts one entry, replacing its file."),
});

}  // namespace vantrel
