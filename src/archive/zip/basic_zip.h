// ZIP archives for the rest of the library, such as the attachments of an e-mail or an archived web page.
#pragma once

#include "archive/zip/zip_archive.h"

namespace vantrel {

/// An archive with the default settings. It is used by one thread at a time.
class BasicZip {
public:
    void newZip(std::string_view path) { archive_.newZip(path); }
    /// The file's entries follow those that are there, and writeZip replaces that file.
    [[nodiscard]] bool openZip(std::string_view path, LogBase& log) { return archive_.openAppending(path, log); }
    [[nodiscard]] bool openFromMemory(ByteView bytes, LogBase& log) { return archive_.openFromMemory(bytes, log); }

    [[nodiscard]] bool appendData(std::string_view name, ByteView content, LogBase& log);
    [[nodiscard]] bool writeZip(ProgressMonitor& progress, LogBase& log) {
        return archive_.writeZipToFile(progress, log);
    }
    /// Replaces the content of `out`.
    [[nodiscard]] bool writeToMemory(DataBuffer& out, ProgressMonitor& progress, LogBase& log);

    size_t getNumEntries() const { return archive_.model().entries().size(); }
    // An index beyond the end gives false or nothing.
    bool isDirectory(size_t index) const;
    std::optional<std::string> getEntryFilename(size_t index) const;
    /// Appends to `out`.
    [[nodiscard]] bool inflateEntryToDb(size_t index, DataBuffer& out, ProgressMonitor& progress, LogBase& log);

private:
    ZipArchive archive_;
};

}  // namespace vantrel
