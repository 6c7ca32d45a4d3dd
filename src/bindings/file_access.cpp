#include "api/fs/cls_file_access.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType fileAccessType = type<ClsFileAccess>("FileAccess", "Local files and directories, by path or through one open file.", {logMembers()}, {
    action<&ClsFileAccess::ReadEntireFile>("ReadEntireFile(filePath)", "The bytes of a file."),
    action<&ClsFileAccess::ReadEntireTextFile>("ReadEntireTextFile(filePath, charset)", "The text of a file in a charset; UTF-8 for an empty name."),
    action<&ClsFileAccess::ReadBinaryToEncoded>("ReadBinaryToEncoded(filePath, encoding)", "The bytes of a file in an encoding such as base64."),
    action<&ClsFileAccess::WriteEntireFile>("WriteEntireFile(filePath, fileData)", "Creates or replaces a file."),
    action<&ClsFileAccess::WriteEntireTextFile>("WriteEntireTextFile(filePath, textData, charset, includePreamble)", "Creates or replaces a text file, optionally with a byte-order mark."),
    action<&ClsFileAccess::ReplaceStrings>("ReplaceStrings(filePath, charset, existingString, replacementString)", "Replaces a text throughout a file. The number of replacements, or -1."),
    action<&ClsFileAccess::SplitFile>("SplitFile(fileToSplit, partPrefix, partExtension, partSize, destDir)", "Cuts a file into parts numbered from 1."),
    action<&ClsFileAccess::ReassembleFile>("ReassembleFile(partsDirPath, partPrefix, partExtension, reassembledFilename)", "Joins numbered parts, up to the first that is missing."),

    query<&ClsFileAccess::FileExists>("FileExists(filePath)", "Whether something is at the path; True too when that cannot be checked."),
    action<&ClsFileAccess::FileExists3>("FileExists3(path)", "1 when something is at the path, 0 when not, -1 when that cannot be checked."),
    query<&ClsFileAccess::FileSize>("FileSize(filePath)", "The low 32 bits of a file's size, signed; 0 on failure."),
    query<&ClsFileAccess::FileSize64>("FileSize64(filePath)", "The size of a file; 0 on failure."),
    action<&ClsFileAccess::FileSizeStr>("FileSizeStr(filePath)", "The size of a file as decimal text."),
    action<&ClsFileAccess::FileType>("FileType(path)", "0 missing, 1 file, 2 directory, 3 symbolic link, 4 Windows shortcut, 99 other, -1 unknown."),
    query<&ClsFileAccess::FileContentsEqual>("FileContentsEqual(filePath1, filePath2)", "Whether two files hold the same bytes."),
    action<&ClsFileAccess::GetFileTime>("GetFileTime(path, which)", "The time of the last modification (0), the last access (1) or the creation (2)."),
    action<&ClsFileAccess::GetLastModified>("GetLastModified(path)", "The time of the last modification."),
    action<&ClsFileAccess::GetTempFilename>("GetTempFilename(dirPath, prefix)", "A random path in the directory at which nothing exists yet."),
    action<&ClsFileAccess::SymlinkTarget>("SymlinkTarget(linkPath)", "Where a symbolic link or a Windows shortcut leads."),

    action<&ClsFileAccess::FileCopy>("FileCopy(existingFilepath, newFilepath, failIfExists)", "Copies a file with its modification time."),
    action<&ClsFileAccess::FileRename>("FileRename(existingFilepath, newFilepath)", "Renames or moves; fails when the new path exists."),
    action<&ClsFileAccess::FileDelete>("FileDelete(filePath)", "Deletes a file; succeeds when it is not there."),
    query<&ClsFileAccess::SetFileTimes>("SetFileTimes(filePath, createTime, lastAccessTime, lastModTime)", "Sets the access and modification times. The creation time cannot be set."),
    query<&ClsFileAccess::SetLastModified>("SetLastModified(filePath, lastModified)", "Sets the modification time and the access time."),
    action<&ClsFileAccess::SymlinkCreate>("SymlinkCreate(targetPath, linkPath)", "Makes a symbolic link to the absolute path of an existing target."),

    action<&ClsFileAccess::GetFileName>("GetFileName(path)", "The last component of a path."),
    action<&ClsFileAccess::GetDirectoryName>("GetDirectoryName(path)", "A path without its last component."),
    action<&ClsFileAccess::GetExtension>("GetExtension(path)", "The file name from its last dot on; the whole name when it has none."),
    action<&ClsFileAccess::GetFileNameWithoutExtension>("GetFileNameWithoutExtension(path)", "The file name up to its last dot."),

    action<&ClsFileAccess::SetCurrentDir>("SetCurrentDir(dirPath)", "Changes the current directory of the whole process.").withoutLock(),
    action<&ClsFileAccess::DirCreate>("DirCreate(dirPath)", "Creates one directory; succeeds when it is already there."),
    action<&ClsFileAccess::DirEnsureExists>("DirEnsureExists(dirPath)", "Creates a directory and its missing parents."),
    action<&ClsFileAccess::DirAutoCreate>("DirAutoCreate(filePath)", "Creates the missing directories of a file's path."),
    action<&ClsFileAccess::DirDelete>("DirDelete(dirPath)", "Removes an empty directory."),
    action<&ClsFileAccess::TreeDelete>("TreeDelete(path)", "Deletes a directory and everything below it, without following links."),

    action<&ClsFileAccess::OpenForRead>("OpenForRead(filePath)", "Opens an existing file for reading."),
    action<&ClsFileAccess::OpenForWrite>("OpenForWrite(filePath)", "Creates or empties a file and opens it for writing."),
    action<&ClsFileAccess::OpenForReadWrite>("OpenForReadWrite(filePath)", "Opens or creates a file, keeping its content."),
    action<&ClsFileAccess::OpenForAppend>("OpenForAppend(filePath)", "Opens or creates a file and moves to its end."),
    action<&ClsFileAccess::FileOpen>("FileOpen(filePath, accessMode, shareMode, createDisposition, attributes)", "Opens a file by Windows mode words: access 0x80000000 read, 0x40000000 write; share 0 locks; disposition 1 to 5."),
    query<&ClsFileAccess::FileClose>("FileClose()", "Closes the open file."),
    action<&ClsFileAccess::FileRead>("FileRead(maxNumBytes)", "Up to so many bytes from the current position."),
    action<&ClsFileAccess::FileReadBd>("FileReadBd(maxNumBytes, binData)", "Appends up to so many bytes to a BinData."),
    action<&ClsFileAccess::FileWrite>("FileWrite(data)", "Writes bytes at the current position."),
    action<&ClsFileAccess::FileWriteBd>("FileWriteBd(binData, offset, numBytes)", "Writes a range of a BinData; a count of 0 means the rest."),
    action<&ClsFileAccess::FileSeek>("FileSeek(offset, origin)", "Moves from the start (0), the current position (1) or the end (2)."),
    action<&ClsFileAccess::Truncate>("Truncate()", "Cuts the open file at the current position."),
    action<&ClsFileAccess::GetNumBlocks>("GetNumBlocks(blockSize)", "How many blocks the open file has, or -1."),
    action<&ClsFileAccess::ReadBlock>("ReadBlock(blockIndex, blockSize)", "One block of the open file, counted from 0."),
    query<&ClsFileAccess::ReadBlockBd>("ReadBlockBd(blockIndex, blockSize, bd)", "Replaces the content of a BinData with one block."),
    action<&ClsFileAccess::GenBlockId>("GenBlockId(index, length, encoding)", "The index padded with zeros to the length, then encoded."),
    action<&ClsFileAccess::AppendAnsi>("AppendAnsi(text)", "Writes a text in Windows-1252 at the current position."),
    action<&ClsFileAccess::AppendText>("AppendText(text, charset)", "Writes a text at the current position, without a byte-order mark."),
    action<&ClsFileAccess::AppendSb>("AppendSb(sb, charset)", "Writes the text of a StringBuilder at the current position."),
    action<&ClsFileAccess::AppendBd>("AppendBd(bd)", "Writes the bytes of a BinData at the current position."),
    action<&ClsFileAccess::AppendUtf8BOM>("AppendUtf8BOM()", "Writes the byte-order mark of UTF-8."),
    action<&ClsFileAccess::AppendUnicodeBOM>("AppendUnicodeBOM()", "Writes the byte-order mark of UTF-16LE."),
    action<&ClsFileAccess::ReadNextFragment>("ReadNextFragment(startAtBeginning, beginMarker, endMarker, charset, sb)", "Appends the next marked fragment of the open file: 1 found, 0 no more, -1 error."),

    property<&ClsFileAccess::get_CurrentDir>("CurrentDir", "The current directory of the process.").withoutLock(),
    readOnlyField<&ClsFileAccess::EndOfFile>("EndOfFile", "Whether the last read asked for more than the file had."),
    readOnlyField<&ClsFileAccess::FileOpenError>("FileOpenError", "Of the last open: 0 success, 1 access denied, 2 not found, 3 other, 7 too many open files."),
    readOnlyField<&ClsFileAccess::FileOpenErrorMsg>("FileOpenErrorMsg", "The text for FileOpenError."),
    field<&ClsFileAccess::LockFileOnOpen>("LockFileOnOpen", "Whether the OpenFor methods take an exclusive lock on the file."),
});

}  // namespace vantrel
