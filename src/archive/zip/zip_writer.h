// Writes the entries of an archive model, their central directory and the end records.
#pragma once

#include "archive/zip/zip_entry.h"

namespace vantrel {

class ZipWriter {
public:
    ZipWriter(ZipSystem& model, const ZipWriteJob& job) : model_(model), job_(job), log_(job.log) {}

    /// An archive that is to be encrypted takes the decrypt password if it has no other, and fails without either.
    /// Ask before touching a file.
    [[nodiscard]] static bool ensurePassword(ZipSystem& model, LogBase& log);

    /// The whole archive. The comment is UTF-8.
    [[nodiscard]] bool writeArchive(std::string_view comment);
    /// All but the end records.
    [[nodiscard]] bool writeEntriesAndDirectory();

    /// False when an entry could not be written and the settings do not tolerate that. The archive is sound without it.
    bool allIncluded() const { return allIncluded_; }
    const zip::DirectoryExtent& directory() const { return directory_; }

private:
    void logSettings();
    bool writeEntry(ZipEntryBase& entry);
    void noteLeftOut(ZipEntryBase::WriteOutcome outcome, std::string_view name);
    bool writeCentralDirectory();
    bool needsZip64();
    void appendZip64Records(DataBuffer& out);
    std::string storedComment(std::string_view comment);

    ZipSystem& model_;
    const ZipWriteJob job_;
    LogBase& log_;
    std::vector<ZipEntryBase*> written_;
    zip::DirectoryExtent directory_;
    bool allIncluded_ = true;
};

}  // namespace vantrel
