// ZipEntry: a handle on one entry of a Zip object's archive.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;
class ClsDateTime;
class ClsStream;
class ClsStringBuilder;
class MethodFrame;
class XString;
class ZipEntryBase;
class ZipSystem;

/// Keeps the archive alive and finds its entry by id on every call. Once the entry is gone, properties are empty and
/// methods fail.
class ClsZipEntry final : public ClsBase {
public:
    using Text = std::string_view;

    /// Null without an entry.
    static Ref<ClsZipEntry> createNewZipEntry(const std::shared_ptr<ZipSystem>& model, const ZipEntryBase* entry);

    std::shared_ptr<VantrelCritSec> documentLock() const override;
    uint32_t entryId() const { return entryId_; }
    bool inflateToBaseDir(Text directory, bool noPath, MethodFrame& call);

    std::string get_FileName() const;
    void put_FileName(Text name);
    std::string get_FileNameHex() const;
    std::string get_Comment() const;
    void put_Comment(Text comment);
    int get_EntryID() const;
    int get_EntryType() const;
    int get_Crc() const;
    uint32_t get_CompressedLength() const;
    int64_t get_CompressedLength64() const;
    uint32_t get_UncompressedLength() const;
    int64_t get_UncompressedLength64() const;
    int get_CompressionLevel() const;
    void put_CompressionLevel(int level);
    int get_CompressionMethod() const;
    void put_CompressionMethod(int method);
    bool get_IsDirectory() const;
    bool get_IsAesEncrypted() const { return get_EncryptionKeyLen() != 0; }
    int get_EncryptionKeyLen() const;
    bool get_TextFlag() const;
    void put_TextFlag(bool isText);
    std::string get_FileDateTimeStr() const;
    void put_FileDateTimeStr(Text date);
    Ref<ClsDateTime> GetDt() const;
    void SetDt(ClsDateTime& dateTime);

    bool Extract(Text directory) { return extract("Extract", directory, false); }
    bool ExtractInto(Text directory) { return extract("ExtractInto", directory, true); }
    bool Inflate(DataBuffer& out);
    bool UnzipToBd(ClsBinData& binData);
    bool UnzipToStream(ClsStream& stream);
    bool UnzipToString(int lineEnds, Text charset, std::string& out);
    bool UnzipToSb(int lineEnds, Text charset, ClsStringBuilder& builder);
    bool Copy(DataBuffer& out);
    bool CopyToBase64(std::string& out) { return copyEncoded("CopyToBase64", true, out); }
    bool CopyToHex(std::string& out) { return copyEncoded("CopyToHex", false, out); }

    bool ReplaceData(ByteView bytes);
    bool ReplaceString(Text text, Text charset);
    bool AppendData(ByteView bytes);
    bool AppendString(Text text, Text charset);

    Ref<ClsZipEntry> NextEntry() const;
    Ref<ClsZipEntry> NextMatchingEntry(Text pattern) const;

private:
    /// Null when the entry is gone.
    ZipEntryBase* entry() const;
    /// What `getter` gives for the entry, or the empty value.
    template <class Result, class Getter>
    Result read(Getter getter) const;

    bool extract(Text methodName, Text directory, bool noPath);
    bool inflateTo(DataBuffer& out, MethodFrame& call);
    bool unzipToText(int lineEnds, Text charset, XString& out, MethodFrame& call);
    bool copyCompressedData(DataBuffer& out);
    bool copyEncoded(Text methodName, bool base64, std::string& out);
    std::optional<DataBuffer> encodeText(Text text, Text charset);
    bool replaceWithData(DataBuffer content);
    bool replaceWithExtended(ByteView more, MethodFrame& call);

    std::shared_ptr<ZipSystem> model_;
    uint32_t entryId_ = 0;
};

}  // namespace vantrel
