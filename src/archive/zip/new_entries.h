// The entries that were added to an archive. They are compressed, and encrypted, when it is written.
#pragma once

#include "archive/zip/entry_writer.h"
#include "archive/zip/zip_entry.h"

namespace vantrel {

class ZipEntryNew : public ZipEntryBase {
public:
    uint32_t getCrc32() override { return written_.header.crc; }
    int getCompressionMethod() override { return method_; }
    void setCompressionMethod(int method) override { method_ = static_cast<uint8_t>(method); }

    bool writeCentralDirEntry(const ZipWriteJob& job) override;
    uint16_t writtenVersion() const override { return written_.header.versionNeeded; }
    uint64_t writtenSize() override { return written_.extent.compressedSize; }

protected:
    /// Every '\' of the name becomes '/'.
    ZipEntryNew(ZipSystem& model, Kind kind, std::string_view name);

    /// With Zipx on, the entry takes the archive's method.
    void adoptZipxMethod();
    WriteOutcome writeFrom(_vnDataSource& source, const ZipWriteJob& job);

private:
    bool isText() const;

    uint8_t method_ = zip::kDeflated;
    ZipWriteInfo written_;
};

/// An entry whose content is in memory.
class ZipEntryData final : public ZipEntryNew {
public:
    ZipEntryData(ZipSystem& model, std::string_view name, DataBuffer content);

    DataBuffer& content() { return content_; }

    bool isDirectory() override { return false; }
    uint64_t getUncompressedSize() override { return content_.size(); }
    uint32_t getFileAttributes() override;

    bool inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) override;
    bool inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) override;
    WriteOutcome writeLfhAndData(const ZipWriteJob& job) override;

private:
    VantrelSysTime getDefaultLastModTime() override { return VantrelSysTime::getCurrentLocal(); }

    DataBuffer content_;
};

/// An entry that stands for a local file or directory, or for a directory with nothing behind it.
class ZipEntryFile final : public ZipEntryNew {
public:
    ZipEntryFile(ZipSystem& model, std::string_view name, std::string path, const FileStatus& status);
    ZipEntryFile(ZipSystem& model, std::string_view directoryName);

    const std::string& localPath() const { return path_; }

    bool isDirectory() override;
    uint64_t getUncompressedSize() override { return size_; }
    uint32_t getFileAttributes() override { return attributes_; }

    bool inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) override;
    bool inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) override;
    WriteOutcome writeLfhAndData(const ZipWriteJob& job) override;

private:
    VantrelSysTime getDefaultLastModTime() override { return VantrelSysTime::fromDosDateTime(modified_); }

    std::string path_;
    // As they were when the entry was added.
    uint64_t size_ = 0;
    uint32_t attributes_;
    DosDateTime modified_;
};

}  // namespace vantrel
