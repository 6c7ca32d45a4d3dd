#include "archive/sfx/exe_writer.h"

#include "archive/sfx/payload_writer.h"
#include "archive/sfx/sfx_config.h"
#include "archive/sfx/sfx_runtime.h"
#include "archive/sfx/version_block.h"
#include "archive/zip/new_entries.h"
#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/temp_file.h"

namespace vantrel {
namespace {

constexpr uint32_t kExecutablePermissions = 0777;
constexpr uint64_t kLargestInflatedInMemory = 40'000'000;

/// Adds the entries of one archive to one payload.
class EntryAppender {
public:
    EntryAppender(ZipSystem& model, PayloadWriter& payload, ProgressMonitor& progress, LogBase& log)
        : model_(model), payload_(payload), progress_(progress), log_(log) {}

    bool appendAll() {
        for (const auto& entry : model_.entries()) {
            if (appendToSfxPayload(*entry)) continue;
            log_.LogError("Failed to append Nth file/directory to EXE.");
            log_.LogData("fileOrDirName", entry->getFileName());
            return false;
        }
        return true;
    }

private:
    struct StoredFile {
        std::string_view name;
        VantrelFileTime time;
        uint32_t attributes;
    };

    bool appendToSfxPayload(ZipEntryBase& entry) {
        LogContextExitor context(log_, "appendToSimpleArchive");
        const std::string name = entry.getFileName();
        if (name.empty()) return log_.fail("Zip entry has null filename.");
        switch (entry.kind()) {
            case ZipEntryBase::Kind::data:
                return payload_.appendData(name, static_cast<ZipEntryData&>(entry).content(), log_);
            case ZipEntryBase::Kind::file:
                return payload_.appendFile(static_cast<ZipEntryFile&>(entry).localPath(), name, progress_, log_);
            case ZipEntryBase::Kind::directory: return payload_.appendDirectory(name, log_);
            case ZipEntryBase::Kind::mapped: return appendMapped(entry, name);
        }
        return false;
    }

    bool appendMapped(ZipEntryBase& entry, std::string_view name) {
        StoredFile file{name, entry.getLastModTime().toFileTime(), entry.getFileAttributes()};
        file.time.toLocal();
        if (log_.verbose()) {
            log_.LogData("zipEntryFilename", name);
            log_.LogDataBool("isDirectory", entry.isDirectory());
        }
        if (entry.isDirectory()) return payload_.appendDirEntry(name, file.time, file.attributes, log_);
        if (entry.getCompressedSize() == 0 && entry.getUncompressedSize() == 0) {
            return appendBytes(file, {}) || log_.fail("Failed to append an empty file.");
        }
        if (log_.verbose()) {
            log_.LogDataLong("compressedSize64", entry.getCompressedSize());
            log_.LogDataLong("uncompressedSize64", entry.getUncompressedSize());
        }
        if (entry.getUncompressedSize() > kLargestInflatedInMemory) return appendThroughTempFile(entry, file);

        DataBuffer content;
        OutputDataBuffer output(content);
        return inflate(entry, output) ? appendBytes(file, content) : log_.fail("Failed to inflate to memory.");
    }

    bool appendThroughTempFile(ZipEntryBase& entry, const StoredFile& file) {
        TemporaryFile temporary;
        if (!temporary.create(model_.tempDir, "vnz", log_)) return log_.fail("Failed to create output temp file.");
        if (log_.verbose()) log_.LogData("tempFile", temporary.path());
        if (!inflate(entry, temporary) || !temporary.closeOutputFile(log_)) {
            return log_.fail("Failed to inflate to temp file.");
        }
        _vnFileDataSource source;
        if (!source.openDataSourceFile(temporary.path(), log_)) return log_.fail("Failed to open temp file.");
        return payload_.appendFromSource(file.name, source, file.time, file.attributes, progress_, log_) ||
               log_.fail("Failed to append from source.");
    }

    /// The content counts as progress only once, when it is appended.
    bool inflate(ZipEntryBase& entry, _vnOutput& output) {
        ProgressMonitor uncounted;
        return entry.inflateToOutput(output, uncounted, log_);
    }

    bool appendBytes(const StoredFile& file, ByteView content) {
        return payload_.appendFromMemory(file.name, content, file.time, file.attributes, progress_, log_);
    }

    ZipSystem& model_;
    PayloadWriter& payload_;
    ProgressMonitor& progress_;
    LogBase& log_;
};

bool writePreamble(PayloadWriter& payload, const SfxConfig& config, LogBase& log) {
    if (!payload.writeMarker(log)) return false;
    if (!payload.checkPassword()) return log.fail("Need password to write encrypted EXE");
    if (!payload.writeHeader(log)) return log.fail("Failed to write header.");
    const std::string settings = config.getXml();
    log.LogXml(settings);
    return payload.writeArg(SimpleArchive::kConfigArgument, settings, log) && payload.writeEndOfArgs(log) &&
           payload.writePasswordCheck(log);
}

bool writeImageAndPayload(ZipSystem& model, const SfxConfig& config, _vnOutput& output, ProgressMonitor& progress,
                          LogBase& log) {
    LogContextExitor context(log, "writeExeToOutput2");
    progress.progressReset(model.totalUncompressedSize(), log);
    PayloadWriter payload(output);
    if (model.encryption != ZipEncryption::none) payload.setEncryption(model.keyLength, model.encryptPassword);

    DataBuffer image(SfxRuntime::getRuntime());
    if (!customizeExeVersion(image, config, log) || !output.writeBytes(image, log) ||
        !writePreamble(payload, config, log)) {
        return false;
    }
    const bool appended = EntryAppender(model, payload, progress, log).appendAll();
    if (!payload.writeEndOfArchive(log) || !appended) return false;
    progress.consumeRemaining(log);
    return true;
}

}  // namespace

bool writeExeToOutput(ZipSystem& model, const SfxConfig& config, _vnOutput& output, ProgressMonitor& progress,
                      LogBase& log) {
    LogContextExitor context(log, "writeExeToOutput");
    progress.events().ZipWriteBegin();
    progress.progressInfo("writeExeBegin", "writeExeBegin");
    log.LogDataLong("SfxRuntimeSize", SfxRuntime::getRuntime().size());
    // A program of this system has no place for an icon.
    if (!config.getText("IconFile").empty()) log.LogInfo("Proceeding without custom icon...");

    const bool written = writeImageAndPayload(model, config, output, progress, log);
    progress.events().ZipWriteEnd();
    progress.progressInfo("writeExeEnd", "writeExeEnd");
    return written;
}

bool writeExeToFile(ZipSystem& model, const SfxConfig& config, std::string_view path, ProgressMonitor& progress,
                    LogBase& log) {
    const bool replaces = FileSys::isFile(path);
    ReplacementFile file;
    if (!file.open(path, log, kExecutablePermissions) || !writeExeToOutput(model, config, file, progress, log) ||
        !file.commit(log)) {
        return false;
    }
    return !replaces || FileSys::makeExecutable(path) || log.fail("Failed to make the file executable.");
}

}  // namespace vantrel
