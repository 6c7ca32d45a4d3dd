#pragma once

#include "frame/cls_base.h"
#include "fs/fileaccess/fragment_scanner.h"
#include "fs/io/vantrel_handle.h"

namespace vantrel {

class ClsBinData;
class ClsDateTime;
class ClsStringBuilder;

/// Local files and directories: operations by path (cls_file_access.cpp), and one open file (cls_file_access_open.cpp).
class ClsFileAccess final : public ClsBase {
public:
    bool EndOfFile = false;
    bool LockFileOnOpen = false;
    int FileOpenError = 0;
    std::string_view FileOpenErrorMsg;

    std::string get_CurrentDir() const;

    // Whole files.
    bool ReadEntireFile(std::string_view path, DataBuffer& out);
    bool ReadEntireTextFile(std::string_view path, std::string_view charset, std::string& out);
    bool ReadBinaryToEncoded(std::string_view path, std::string_view encoding, std::string& out);
    bool WriteEntireFile(std::string_view path, ByteView bytes);
    bool WriteEntireTextFile(std::string_view path, std::string_view text, std::string_view charset,
                             bool includePreamble);
    int ReplaceStrings(std::string_view path, std::string_view charset, std::string_view existing,
                       std::string_view replacement);
    bool SplitFile(std::string_view path, std::string_view prefix, std::string_view extension, int partSize,
                   std::string_view directory);
    bool ReassembleFile(std::string_view directory, std::string_view prefix, std::string_view extension,
                        std::string_view path);

    // Queries.
    bool FileExists(std::string_view path);
    int FileExists3(std::string_view path);
    int FileSize(std::string_view path);
    int64_t FileSize64(std::string_view path);
    bool FileSizeStr(std::string_view path, std::string& out);
    int FileType(std::string_view path);
    bool FileContentsEqual(std::string_view firstPath, std::string_view secondPath);
    Ref<ClsDateTime> GetFileTime(std::string_view path, int which);
    Ref<ClsDateTime> GetLastModified(std::string_view path);
    bool GetTempFilename(std::string_view directory, std::string_view prefix, std::string& out);
    bool SymlinkTarget(std::string_view path, std::string& out);

    // Changes.
    bool FileCopy(std::string_view existingPath, std::string_view newPath, bool failIfExists);
    bool FileRename(std::string_view existingPath, std::string_view newPath);
    bool FileDelete(std::string_view path);
    bool SetFileTimes(std::string_view path, ClsDateTime& created, ClsDateTime& accessed, ClsDateTime& modified);
    bool SetLastModified(std::string_view path, ClsDateTime& modified);
    bool SymlinkCreate(std::string_view targetPath, std::string_view linkPath);

    // Parts of a path.
    std::string GetFileName(std::string_view path);
    std::string GetDirectoryName(std::string_view path);
    std::string GetExtension(std::string_view path);
    std::string GetFileNameWithoutExtension(std::string_view path);

    // Directories.
    bool SetCurrentDir(std::string_view path);
    bool DirCreate(std::string_view path);
    bool DirEnsureExists(std::string_view path);
    bool DirAutoCreate(std::string_view filePath);
    bool DirDelete(std::string_view path);
    bool TreeDelete(std::string_view path);

    // The open file.
    bool OpenForRead(std::string_view path);
    bool OpenForWrite(std::string_view path);
    bool OpenForReadWrite(std::string_view path);
    bool OpenForAppend(std::string_view path);
    bool FileOpen(std::string_view path, uint32_t accessMode, uint32_t shareMode, uint32_t createDisposition,
                  uint32_t attributes);
    void FileClose();
    bool FileRead(int count, DataBuffer& out);
    bool FileReadBd(int count, ClsBinData& binData);
    bool FileWrite(ByteView bytes);
    bool FileWriteBd(ClsBinData& binData, int offset, int count);
    bool FileSeek(int offset, int origin);
    bool Truncate();
    int GetNumBlocks(int blockSize);
    bool ReadBlock(int index, int blockSize, DataBuffer& out);
    bool ReadBlockBd(int index, int blockSize, ClsBinData& binData);
    bool GenBlockId(int index, int length, std::string_view encoding, std::string& out);
    bool AppendAnsi(std::string_view text);
    bool AppendText(std::string_view text, std::string_view charset);
    bool AppendSb(ClsStringBuilder& builder, std::string_view charset);
    bool AppendBd(ClsBinData& binData);
    bool AppendUtf8BOM();
    bool AppendUnicodeBOM();
    int ReadNextFragment(bool startAtBeginning, std::string_view beginMarker, std::string_view endMarker,
                         std::string_view charset, ClsStringBuilder& builder);

private:
    using Opener = bool (VantrelHandle::*)(std::string_view, LogBase&, FileSharing);

    bool openInMode(std::string_view methodName, Opener opener, std::string_view path);
    void closeOpenFile();
    bool readFromOpenFile(int count, DataBuffer& out);
    bool readBlockDb(int index, int blockSize, DataBuffer& out);
    std::optional<uint64_t> sizeForBlocks(int blockSize);
    bool writeToOpenFile(ByteView bytes);
    bool writeTextToOpenFile(std::string_view text, std::string_view charset);

    VantrelHandle file_;
    FragmentScanner scanner_;
};

}  // namespace vantrel
