// Zip: reads, edits and writes one ZIP archive at a time.
#pragma once

#include "archive/sfx/sfx_config.h"
#include "archive/zip/file_appender.h"
#include "archive/zip/zip_archive.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;
class ClsStringArray;
class ClsZipEntry;
class ExeImage;
struct UnzipOptions;

/// Most settings are plain members of the model, which the object shares with its ZipEntry objects.
class ClsZip final : public ClsBase {
public:
    using Text = std::string_view;

    ZipArchive archive;
    ZipFileSelection selection;
    SfxConfig exeConfig;

    ZipSystem& model() const { return archive.model(); }
    std::shared_ptr<VantrelCritSec> documentLock() const override { return {archive.sharedModel(), &model().lock}; }

    // Settings

    int get_Encryption() const;
    void put_Encryption(int kind);
    int get_EncryptKeyLength() const { return model().keyLength; }
    void put_EncryptKeyLength(int bits);
    bool get_PasswordProtect() const { return model().encryption == ZipEncryption::traditional; }
    void put_PasswordProtect(bool on);
    Text get_PathPrefix() const { return model().pathPrefix; }
    void put_PathPrefix(Text prefix);
    Text get_ZipxDefaultAlg() const { return model().zipxAlgorithm(); }
    void put_ZipxDefaultAlg(Text name) { model().setZipxAlgorithm(name); }
    void SetPassword(Text password);
    void SetCompressionLevel(int level);
    void AddNoCompressExtension(Text extension) { model().addStoredExtension(extension); }
    void RemoveNoCompressExtension(Text extension) { model().removeStoredExtension(extension); }
    bool IsNoCompressExtension(Text extension) const { return model().isStoredExtension(extension); }

    // Opening and writing

    bool NewZip(Text path);
    bool OpenZip(Text path);
    bool OpenFromMemory(ByteView bytes) { return openBytes("OpenFromMemory", bytes); }
    bool OpenFromByteData(ByteView bytes) { return openBytes("OpenFromByteData", bytes); }
    bool OpenBd(ClsBinData& binData);
    void CloseZip();
    bool WriteZip();
    bool WriteZipAndClose();
    bool WriteBd(ClsBinData& binData);
    bool WriteToMemory(DataBuffer& out);
    bool QuickAppend(Text zipPath);

    // Extracting. The number of files, or -1.

    int Unzip(Text directory);
    int UnzipInto(Text directory);
    int UnzipNewer(Text directory);
    int UnzipMatching(Text directory, Text pattern, int unused);
    int UnzipMatchingInto(Text directory, Text pattern, int unused);
    bool Extract(Text directory);
    bool ExtractInto(Text directory);
    bool ExtractNewer(Text directory);
    bool ExtractMatching(Text directory, Text pattern);
    bool ExtractOne(ClsZipEntry& entry, Text directory);

    // Adding entries (cls_zip_append.cpp)

    bool AppendFiles(Text pattern, bool recurse);
    bool AppendFilesEx(Text pattern, bool recurse, bool saveExtraPath, bool archiveOnly, bool includeHidden,
                       bool includeSystem);
    bool AppendMultiple(ClsStringArray& patterns, bool recurse);
    bool AppendOneFileOrDir(Text path, bool saveExtraPath);
    bool AppendZip(Text zipPath);
    void SetExclusions(ClsStringArray& patterns);
    Ref<ClsStringArray> GetExclusions();
    void ExcludeDir(Text name);

    Ref<ClsZipEntry> AppendString(Text name, Text text) { return appendBytes("AppendString", name, asBytes(text)); }
    Ref<ClsZipEntry> AppendString2(Text name, Text text, Text charset);
    Ref<ClsZipEntry> AppendData(Text name, ByteView bytes) { return appendBytes("AppendData", name, bytes); }
    Ref<ClsZipEntry> AppendBd(Text name, ClsBinData& binData);
    Ref<ClsZipEntry> AppendDataEncoded(Text name, Text encoding, Text encoded);
    Ref<ClsZipEntry> AppendCompressed(Text name, ByteView deflated);
    Ref<ClsZipEntry> AppendBase64(Text name, Text deflated);
    Ref<ClsZipEntry> AppendHex(Text name, Text deflated);
    Ref<ClsZipEntry> AppendNew(Text name);
    Ref<ClsZipEntry> AppendNewDir(Text name);
    Ref<ClsZipEntry> InsertNew(Text name, int unused);

    // Finding and examining entries (cls_zip_lookup.cpp)

    int get_NumEntries() const { return static_cast<int>(model().entries().size()); }
    int get_FileCount() const { return static_cast<int>(model().fileCount()); }
    bool get_HasZipFormatErrors() const { return archive.formatErrors; }
    Ref<ClsZipEntry> FirstEntry();
    Ref<ClsZipEntry> FirstMatchingEntry(Text pattern);
    Ref<ClsZipEntry> GetEntryByID(int id);
    Ref<ClsZipEntry> GetEntryByIndex(int index);
    Ref<ClsZipEntry> GetEntryByName(Text name);
    bool DeleteEntry(ClsZipEntry& entry);
    bool VerifyPassword();
    bool IsPasswordProtected(Text zipPath);
    std::string GetDirectoryAsXML();

    // Self-extractors, and archives among the resources of Windows executables (cls_zip_exe.cpp)

    bool GetExeConfigParam(Text name, std::string& out) const;
    void SetExeConfigParam(Text name, Text value) { exeConfig.setText(name, value); }
    bool WriteExe(Text exePath);
    bool WriteExeToMemory(DataBuffer& out);
    bool ExtractExe(Text exePath, Text directory);
    bool AddEmbedded(Text exePath, Text name, Text zipPath);
    bool ReplaceEmbedded(Text exePath, Text name, Text zipPath);
    bool RemoveEmbedded(Text exePath, Text name);
    bool OpenEmbedded(Text exePath, Text name);
    bool OpenMyEmbedded(Text name);

private:
    bool openResource(const ExeImage& image, Text name, Text notFoundMessage);
    FileSharing archiveSharing() const;
    bool openBytes(Text methodName, ByteView bytes);
    int unzipCommon(Text methodName, const UnzipOptions& options);
    bool appendFiles(Text methodName, Text pattern, const ZipAppendOptions& options);
    Ref<ClsZipEntry> appendBytes(Text methodName, Text name, ByteView bytes);
    Ref<ClsZipEntry> appendCompressedData(Text name, ByteView deflated);
    /// Null for null.
    Ref<ClsZipEntry> handleOf(const ZipEntryBase* entry) const;
};

}  // namespace vantrel
