// An entry of an opened archive. Its headers are read when first needed, and its data stays where it is.
#pragma once

#include "archive/zip/zip_entry.h"

namespace vantrel {

class MemoryData;
class PwdProtect;
class _vnDataSource;

class ZipEntryMapped final : public ZipEntryBase {
public:
    /// The image belongs to the model too.
    ZipEntryMapped(ZipSystem& model, MemoryData& image, uint64_t centralOffset)
        : ZipEntryBase(model, Kind::mapped), image_(image), centralOffset_(centralOffset) {}

    bool loadCentralDirInfo(LogBase& log);
    /// From the local header to the end of the data, with no local extra area: the least the entry occupies.
    std::pair<uint64_t, uint64_t> storedSpan();

    std::string_view getNameBytes() override { return central().rawName; }
    bool isDirectory() override;
    uint32_t getCrc32() override { return central().header.crc; }
    uint64_t getCompressedSize() override { return central().extent.compressedSize; }
    uint64_t getUncompressedSize() override { return central().extent.uncompressedSize; }
    uint32_t getFileAttributes() override { return central().header.externalAttributes; }
    int getCompressionMethod() override { return central().actualMethod; }
    int getCompressionLevel() override { return getCompressionMethod() == zip::kStored ? 0 : zip::kDefaultLevel; }
    void setCompressionLevel(int) override {}

    /// Whether the entry has the traditional encryption.
    bool isPasswordProtected();
    bool isWinZipAes() { return central().header.method == zip::kAesWrapper; }
    /// 0 without an AES extra field.
    int getAesKeyLength() { return central().aesKeyBits; }
    /// Tests the archive's decrypt password. Nothing for an entry that allows no test.
    std::optional<bool> verifyEntryPassword(LogBase& log);

    /// Appends the data as it is stored: compressed, and perhaps encrypted.
    [[nodiscard]] bool getStoredBytes(DataBuffer& out, LogBase& log);
    /// Fails when the content's size or CRC-32 is not the recorded one; some of it has then been written.
    bool inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) override;
    bool inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) override;
    bool isNewerThanTarget(const ZipExtraction& run) override;

    /// These copy the entry without decompressing or decrypting it.
    WriteOutcome writeLfhAndData(const ZipWriteJob& job) override;
    bool writeCentralDirEntry(const ZipWriteJob& job) override;

private:
    struct CentralInfo {
        zip::CentralHeader header;
        zip::EntryExtent extent;
        std::string rawName;
        std::string rawExtra;
        std::string rawComment;
        std::string name;  ///< in UTF-8, like the comment
        std::string comment;
        int actualMethod = zip::kStored;
        int aesKeyBits = 0;
    };

    struct LocalInfo {
        zip::LocalHeader header;
        std::string rawName;
        std::string rawExtra;
        uint64_t dataOffset = 0;
    };

    std::string storedName() override { return central().name; }
    std::string storedComment() override { return central().comment; }
    VantrelSysTime getDefaultLastModTime() override;

    // mapped_entry.cpp
    /// Empty values when the header cannot be read.
    const CentralInfo& central();
    void parseCentralFields(LogBase& log);
    void decodeNameAndComment();
    std::optional<LocalInfo> loadLocalFileHeader(LogBase& log);
    bool checkPwdProtPassword(PwdProtect& cipher, uint64_t dataOffset, LogBase& log);
    PwdProtect makePwdProtect() const;
    bool decodePwdProtected(uint64_t dataOffset, _vnOutput& output, LogBase& log);
    bool decodeAes(uint64_t dataOffset, _vnOutput& output, LogBase& log);
    bool decompress(_vnDataSource& source, _vnOutput& output, LogBase& log);

    // mapped_entry_extract.cpp
    bool extractDirectory(const std::string& path, ZipExtraction& run, LogBase& log);
    bool extractFile(const std::string& path, ZipExtraction& run, ProgressMonitor& progress, LogBase& log);
    bool isToleratedFailure(const std::string& path, bool denied, LogBase& log);
    bool applyAttributes(const std::string& path, bool clearReadOnly, LogBase& log);

    // mapped_entry_copy.cpp
    bool needsDescriptor();
    std::string applyChanges(zip::LocalHeader& header, std::string_view rawName, LogBase& log);

    MemoryData& image_;
    const uint64_t centralOffset_;
    bool centralLoaded_ = false;
    CentralInfo central_;
    uint64_t copiedToOffset_ = 0;
};

}  // namespace vantrel
