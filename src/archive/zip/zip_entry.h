// What all entries of a ZIP archive have in common. The kinds are in mapped_entry.h and new_entries.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "archive/zip/zip_format.h"
#include "core/string_map.h"
#include "platform/file_status.h"

namespace vantrel {

class ProgressMonitor;
class ZipSystem;
class _vnOutput;

/// One write of an archive.
struct ZipWriteJob {
    _vnOutput& output;  ///< must be able to seek
    bool forceZip64;
    ProgressMonitor& progress;
    LogBase& log;
    std::optional<FileIdentity> outputFile;  ///< a file that must not be read into itself
};

/// One run that extracts entries below a directory.
struct ZipExtraction {
    std::string directory;
    bool noPath = false;  ///< only the last part of each name counts
    bool clearReadOnly = false;
    int count = 0;                 ///< of the files written
    StringSeen failedDirectories;  ///< those that were logged
    std::string lastDirectory;     ///< known to exist
};

/// An entry belongs to its archive model, and is used under that model's lock.
class ZipEntryBase {
public:
    /// The numbers are those of the EntryType property.
    enum class Kind { mapped = 0, file = 1, data = 2, directory = 4 };
    enum class WriteOutcome { written, failed, fileNotFound, accessDenied };

    ZipEntryBase(const ZipEntryBase&) = delete;
    virtual ~ZipEntryBase() = default;

    Kind kind() const { return kind_; }
    /// Unique in the process, and never 0.
    uint32_t entryId() const { return id_; }

    /// In UTF-8, with '/' for '\' and without the characters < > * ? |
    std::string getFileName();
    /// Stores the name as it is.
    void setFileName(std::string_view name);
    /// The bytes that FileNameHex shows.
    virtual std::string_view getNameBytes() { return *name_; }
    std::string getComment() { return comment_ ? *comment_ : storedComment(); }
    void setComment(std::string_view comment) { comment_ = comment; }

    /// A local time.
    VantrelSysTime getLastModTime();
    void setLastModTime(const VantrelSysTime& time) { ownTime_ = time.toDosDateTime(true); }
    bool getTextFlag() const { return textFlag_; }
    void setTextFlag(bool isText);

    virtual bool isDirectory() = 0;
    virtual uint32_t getCrc32() = 0;
    /// Until an entry has been read from an archive, both are the size of its content.
    virtual uint64_t getCompressedSize() { return getUncompressedSize(); }
    virtual uint64_t getUncompressedSize() = 0;
    /// The attribute bits of fs/file_sys.h, as the central directory holds them.
    virtual uint32_t getFileAttributes() = 0;
    virtual int getCompressionMethod() = 0;
    virtual void setCompressionMethod(int /*method*/) {}
    virtual int getCompressionLevel() { return level_; }
    virtual void setCompressionLevel(int level) { level_ = static_cast<uint8_t>(level); }

    /// Writes the content, and counts it as progress.
    [[nodiscard]] virtual bool inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) = 0;
    /// Fails for a name that leads out of the directory or through a link.
    [[nodiscard]] virtual bool inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) = 0;
    /// Whether something stands where inflateToDir would write.
    bool targetExists(const ZipExtraction& run);
    virtual bool isNewerThanTarget(const ZipExtraction&) { return true; }

    /// Takes the archive's text flag and level where the entry has none of its own.
    void applyArchiveDefaults();
    virtual WriteOutcome writeLfhAndData(const ZipWriteJob& job) = 0;
    /// These three describe the last successful writeLfhAndData.
    [[nodiscard]] virtual bool writeCentralDirEntry(const ZipWriteJob& job) = 0;
    virtual uint16_t writtenVersion() const { return 0; }
    virtual uint64_t writtenSize() { return getCompressedSize(); }

    /// For an entry that replaces `old`: takes its id, its name and whatever the user set on it.
    void inheritFrom(ZipEntryBase& old);

protected:
    ZipEntryBase(ZipSystem& model, Kind kind);

    virtual std::string storedName() { return {}; }
    virtual std::string storedComment() { return {}; }
    virtual VantrelSysTime getDefaultLastModTime() = 0;
    std::optional<std::string> targetPath(const ZipExtraction& run, LogBase& log);

    ZipSystem& model_;
    // What the user set. Only an entry that was read from an archive can be without a name.
    std::optional<std::string> name_;
    std::optional<std::string> comment_;
    std::optional<DosDateTime> ownTime_;

private:
    const Kind kind_;
    uint32_t id_;
    uint8_t level_ = zip::kDefaultLevel;
    bool textFlag_ = false;
    bool textFlagSet_ = false;
};

}  // namespace vantrel
