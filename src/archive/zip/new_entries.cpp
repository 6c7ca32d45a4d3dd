#include "archive/zip/new_entries.h"

#include <algorithm>

#include "archive/extracted_file.h"
#include "archive/zip/zip_names.h"
#include "archive/zip/zip_system.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/progress_monitor.h"
#include "core/string_replace.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"

namespace vantrel {
namespace {

constexpr uint32_t kNormalAttributes = 0x80;
constexpr uint16_t kInternalAttributeText = 1;

bool copyContent(_vnDataSource& source, _vnOutput& output, ProgressMonitor& progress, LogBase& log) {
    source.countProgress(&progress);
    return source.copyToOutput(output, log);
}

bool countExtracted(uint64_t size, ZipExtraction& run, ProgressMonitor& progress, LogBase& log) {
    ++run.count;
    return !progress.consumeProgress(static_cast<int64_t>(size), log) || log.fail("aborted by application");
}

}  // namespace

ZipEntryNew::ZipEntryNew(ZipSystem& model, Kind kind, std::string_view name) : ZipEntryBase(model, kind) {
    replaceChar(name_.emplace(name), '\\', '/');
}

void ZipEntryNew::adoptZipxMethod() {
    if (model_.zipx) setCompressionMethod(model_.zipxMethod());
}

bool ZipEntryNew::isText() const {
    constexpr std::string_view kTextEndings[] = {".txt", ".xml", ".html", ".htm"};
    const auto endsName = [this](std::string_view ending) { return endsWithIgnoreCase(*name_, ending); };
    return getTextFlag() || std::any_of(std::begin(kTextEndings), std::end(kTextEndings), endsName);
}

ZipEntryBase::WriteOutcome ZipEntryNew::writeFrom(_vnDataSource& source, const ZipWriteJob& job) {
    const ZipEntryPlan plan{
        .name = isDirectory() ? zip::asDirectoryName(*name_) : *name_,
        .isDirectory = isDirectory(),
        .method = method_,
        .level = getCompressionLevel(),
        .modified = getLastModTime().toDosDateTime(true),
    };
    std::optional<ZipWriteInfo> written = writeEntryData(plan, source, model_, job);
    if (!written) return WriteOutcome::failed;
    written_ = std::move(*written);
    return WriteOutcome::written;
}

bool ZipEntryNew::writeCentralDirEntry(const ZipWriteJob& job) {
    LogBase& log = job.log;
    LogContextExitor context(log, "base_writeCentralDirEntry");
    zip::CentralHeader header{written_.header};
    header.versionMadeBy = header.versionNeeded;
    header.internalAttributes = isText() ? kInternalAttributeText : 0;
    header.externalAttributes = getFileAttributes();
    header.setExtent(written_.extent);

    DataBuffer extra = zip::withZip64Field({}, written_.extent.wideValues());
    if (log.verbose()) {
        log.LogData("entryName", *name_);
        if (!extra.empty()) log.LogInfo("Using Zip64 extra field...");
        log.LogDataLong("compressedSize", written_.extent.compressedSize);
        log.LogDataLong("uncompressedSize", written_.extent.uncompressedSize);
    }
    extra.append(written_.sharedFields);
    const auto record = zip::makeCentralRecord(header, written_.storedName, extra, getComment(), log);
    return record && job.output.writeBytes(*record, log);
}

ZipEntryData::ZipEntryData(ZipSystem& model, std::string_view name, DataBuffer content)
    : ZipEntryNew(model, Kind::data, name), content_(std::move(content)) {
    if (!content_.empty()) adoptZipxMethod();
}

uint32_t ZipEntryData::getFileAttributes() {
    return kNormalAttributes;
}

bool ZipEntryData::inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) {
    _vnMemoryDataSource source(content_);
    return copyContent(source, output, progress, log);
}

bool ZipEntryData::inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "inflateDataEntry");
    const auto target = targetPath(run, log);
    if (!target || !DirAutoCreate::ensureFile(*target, log)) return false;
    ExtractedFile file(*target);
    return file.open(log) && file.output().writeBytes(content_, log) &&
           file.commit(VantrelFileTime::now().seconds, log) && countExtracted(content_.size(), run, progress, log);
}

ZipEntryBase::WriteOutcome ZipEntryData::writeLfhAndData(const ZipWriteJob& job) {
    LogContextExitor context(job.log, "data_writeLfhAndData");
    _vnMemoryDataSource source(content_);
    return writeFrom(source, job);
}

ZipEntryFile::ZipEntryFile(ZipSystem& model, std::string_view name, std::string path, const FileStatus& status)
    : ZipEntryNew(model, Kind::file, name),
      path_(std::move(path)),
      size_(status.size),
      attributes_(status.isDirectory() ? FileAttributes::kDirectory : FileAttributes::of(path_, status)),
      modified_(VantrelSysTime::fromUnixTime(status.modified).toDosDateTime(true)) {
    adoptZipxMethod();
}

ZipEntryFile::ZipEntryFile(ZipSystem& model, std::string_view directoryName)
    : ZipEntryNew(model, Kind::directory, directoryName),
      attributes_(FileAttributes::kDirectory),
      modified_(VantrelSysTime::getCurrentLocal().toDosDateTime(true)) {}

bool ZipEntryFile::isDirectory() {
    return (attributes_ & FileAttributes::kDirectory) != 0;
}

bool ZipEntryFile::inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) {
    if (isDirectory()) return true;
    _vnFileDataSource source;
    return source.openDataSourceFile(path_, log) && copyContent(source, output, progress, log);
}

bool ZipEntryFile::inflateToDir(ZipExtraction& run, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "inflateFileEntry");
    const auto target = targetPath(run, log);
    if (!target) return false;
    if (isDirectory()) return DirAutoCreate::ensureDir(*target, log);
    return DirAutoCreate::ensureFile(*target, log) && FileSys::copyFile(path_, *target, false, log) &&
           countExtracted(size_, run, progress, log);
}

ZipEntryBase::WriteOutcome ZipEntryFile::writeLfhAndData(const ZipWriteJob& job) {
    LogContextExitor context(job.log, "file_writeLfhAndData");
    if (isDirectory()) {
        _vnMemoryDataSource nothing({});
        return writeFrom(nothing, job);
    }
    _vnFileDataSource source;
    if (!source.openDataSourceFile(path_, job.log)) {
        if (source.accessDenied()) return WriteOutcome::accessDenied;
        return source.notFound() ? WriteOutcome::fileNotFound : WriteOutcome::failed;
    }
    if (source.status().identity == job.outputFile) return WriteOutcome::accessDenied;
    LogContextExitor inner(job.log, "zipSourceEntry");
    return writeFrom(source, job);
}

}  // namespace vantrel
