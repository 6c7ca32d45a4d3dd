// An archive model together with the file it comes from or goes to: opening, and writing as a whole.
#pragma once

#include "archive/zip/central_directory.h"
#include "archive/zip/zip_system.h"
#include "platform/native_file.h"

namespace vantrel {

class OutputFile;

class ZipArchive {
public:
    explicit ZipArchive(std::shared_ptr<ZipSystem> model = std::make_shared<ZipSystem>()) : model_(std::move(model)) {}

    ZipSystem& model() const { return *model_; }
    const std::shared_ptr<ZipSystem>& sharedModel() const { return model_; }

    std::string fileName = "unnamed.zip";
    /// In UTF-8. It stays until an archive that has another is opened.
    std::string comment;
    /// The archive had zip64 end records, and is written with them again.
    bool zip64Seen = false;
    /// The last open found entries whose data overlap another's, and left them out.
    bool formatErrors = false;

    /// These drop the entries first. The file stays open until the archive is cleared.
    [[nodiscard]] bool openZip(std::string_view path, LogBase& log, FileSharing sharing = FileSharing::shared);
    [[nodiscard]] bool openFromMemory(ByteView bytes, LogBase& log);
    /// Like openZip, but the file's entries follow those that are there.
    [[nodiscard]] bool openAppending(std::string_view path, LogBase& log);
    /// Opens the file that was just written.
    [[nodiscard]] bool reopen(FileSharing sharing, LogBase& log);
    void newZip(std::string_view path);
    void clearZip();

    /// Both are false too when an entry had to be left out; the rest is then written. Replacing a file that entries
    /// are read from leaves the archive empty.
    [[nodiscard]] bool writeZipToFile(ProgressMonitor& progress, LogBase& log);
    /// Appends to `out`.
    [[nodiscard]] bool writeZipToDb(DataBuffer& out, ProgressMonitor& progress, LogBase& log);

private:
    enum class Written { nothing, partly, all };

    bool openFile(std::string_view path, bool append, FileSharing sharing, LogBase& log);
    bool openFromMemData(MemoryData& image, LogBase& log);
    void logOpened(uint64_t startTick, LogBase& log) const;

    bool decideZip64(LogBase& log) const;
    Written writeTo(const ZipWriteJob& job);
    Written writeAndClose(OutputFile& file, bool forceZip64, ProgressMonitor& progress, LogBase& log);
    Written writeDirectly(bool forceZip64, ProgressMonitor& progress, LogBase& log);
    Written writeThroughTempFile(bool forceZip64, ProgressMonitor& progress, LogBase& log);
    bool moveFromTempZipToTarget(const std::string& tempPath, LogBase& log);

    std::shared_ptr<ZipSystem> model_;
    std::string openedPath_;
};

}  // namespace vantrel
