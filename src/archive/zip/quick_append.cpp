#include "archive/zip/quick_append.h"

#include "archive/zip/central_directory.h"
#include "archive/zip/zip_system.h"
#include "archive/zip/zip_writer.h"
#include "core/log_base.h"
#include "fs/io/memory_data.h"
#include "fs/io/output_filters.h"

namespace vantrel {
namespace {

using namespace zip;

/// The part of the existing archive that gets overwritten.
struct OldTail {
    ZipEndRecords records;
    FileIdentity file;
    DataBuffer bytes;  ///< from the central directory to the end of the file
    DataBuffer zip64ExtensibleData;

    ByteView directory() const { return bytes.view().first(records.directory.size); }
};

/// Whether only the end records follow the central directory. Anything else there would be lost.
bool endsWithDirectory(const ZipEndRecords& records) {
    const uint64_t directoryEnd = records.zip64 ? records.zip64Offset : records.endOffset;
    if (records.directory.offset > directoryEnd || directoryEnd - records.directory.offset != records.directory.size) {
        return false;
    }
    if (!records.zip64) return true;
    const uint64_t locatorOffset = records.endOffset - Zip64EndRecord::kLocatorSize;
    return directoryEnd + Zip64EndRecord::kSize <= locatorOffset &&
           records.zip64->declaredSize == locatorOffset - directoryEnd - Zip64EndRecord::kPrefixSize;
}

std::optional<OldTail> readOldTail(std::string_view path, LogBase& log) {
    LogContextExitor context(log, "openExistingZip");
    ZipSystem existing;
    MemoryData& image = existing.newArchiveImage(true);
    if (!image.setFromFile(path, log)) return std::nullopt;
    const auto records = getCentralDirLocations(image, log);
    if (!records) return log.fail("Failed to get central dir locations.");
    if (!loadCentralDirectory(records->directory, image, existing, log)) return std::nullopt;
    if (!endsWithDirectory(*records))
        return log.fail("The end records of the zip do not follow its central directory.");

    const uint64_t start = records->directory.offset;
    const auto bytes = image.getMemData(start, image.getSize64() - start, log);
    if (!bytes) return std::nullopt;
    OldTail tail{*records, image.fileStatus().identity, DataBuffer(*bytes)};
    if (records->zip64) {
        const ByteView record =
            bytes->subspan(records->directory.size, Zip64EndRecord::kPrefixSize + records->zip64->declaredSize);
        tail.zip64ExtensibleData.assign(record.subspan(Zip64EndRecord::kSize));
    }
    return tail;
}

bool becomesZip64(const DirectoryExtent& directory, LogBase& log) {
    if (needs64Bits(directory.offset) || needs64Bits(directory.size)) {
        log.LogInfo("This zip is now becoming ZIP64...");
        return true;
    }
    if (directory.entryCount <= kWide16) return false;
    log.LogInfo("This zip is now becoming ZIP64 because of the number of entries.");
    return true;
}

DataBuffer makeEndRecords(const OldTail& old, const DirectoryExtent& directory, LogBase& log) {
    std::optional<Zip64EndRecord> zip64 = old.records.zip64;
    EndRecord end = EndRecord::describing(directory);
    if (zip64) {
        // What was left to the zip64 record stays there.
        const EndRecord& before = old.records.end;
        if (before.entriesOnDisk == kWide16) end.entriesOnDisk = kWide16;
        if (before.totalEntries == kWide16) end.totalEntries = kWide16;
        if (before.directorySize == kWide32) end.directorySize = kWide32;
        if (before.directoryOffset == kWide32) end.directoryOffset = kWide32;
    } else if (becomesZip64(directory, log)) {
        zip64 = Zip64EndRecord{};
        end = {kWide16, kWide16, kWide32, kWide32};
    }
    DataBuffer records;
    if (zip64) {
        zip64->directory = directory;
        zip64->appendWithLocator(records, directory.offset + directory.size, old.zip64ExtensibleData);
    }
    end.appendTo(records, old.records.comment);
    return records;
}

bool writeNewEntries(ZipWriter& writer, LogBase& log) {
    LogContextExitor context(log, "writeZipToOutput");
    if (!writer.writeEntriesAndDirectory()) return false;
    log.LogInfo("Returning after writing central dir.");
    return true;
}

bool writeNewTail(ZipWriter& writer, const OldTail& old, BufferedOutput& output, LogBase& log) {
    if (!writeNewEntries(writer, log)) return false;
    DirectoryExtent directory = writer.directory();
    directory.entryCount += old.records.directory.entryCount;
    directory.size += old.records.directory.size;
    if (log.verbose()) {
        log.LogDataLong("posCentralDir", directory.offset);
        log.LogDataLong("cntCentralDir", writer.directory().entryCount);
        log.LogDataLong("existingCentralDirCount", old.records.directory.entryCount);
        log.LogDataLong("new_szCentralDir", directory.size);
    }
    return output.writeBytes(old.directory(), log) && output.writeBytes(makeEndRecords(old, directory, log), log) &&
           output.flush(log);
}

void restore(OutputFile& file, const OldTail& old, LogBase& log) {
    LogNull unabortable;
    if (!file.truncateAt(old.records.directory.offset, unabortable) || !file.writeBytes(old.bytes, unabortable)) {
        log.LogError("Failed to restore the central directory of the zip.");
    }
}

}  // namespace

bool quickAppend(ZipSystem& model, std::string_view zipPath, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "quickAppend");
    log.LogData("exitingZipPath", zipPath);
    const auto old = readOldTail(zipPath, log);
    if (!old || !ZipWriter::ensurePassword(model, log)) return false;

    OutputFile file;
    if (!file.openForAppend(zipPath, log) || !file.seekAbsolute(old->records.directory.offset, log)) return false;
    BufferedOutput output(file);
    ZipWriter writer(model, {output, false, progress, log, old->file});
    if (!writeNewTail(writer, *old, output, log) || file.failed() || !file.truncateAt(file.position(), log)) {
        restore(file, *old, log);
        return false;
    }
    if (!file.closeOutputFile(log)) return false;
    return writer.allIncluded() || log.fail("Some files could not be appended to the zip archive...");
}

}  // namespace vantrel
