#include "archive/zip/central_directory.h"

#include <algorithm>

#include "archive/zip/mapped_entry.h"
#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "fs/io/memory_data.h"

namespace vantrel {
namespace {

using namespace zip;

constexpr uint64_t kSmallestArchive = 16;
/// An end record with the longest comment, and some bytes that a transfer may have added.
constexpr uint64_t kSearchWindow = 0x10400;
/// Before this there is no room for zip64 records.
constexpr uint64_t kLastPlainEndOffset = 40;

std::optional<uint64_t> findEndRecord(MemoryData& image, LogBase& log) {
    // The last bytes of a record are not searched: its own fields might look like the signature.
    constexpr size_t kUnsearched = 15;
    constexpr std::string_view kSignature = "PK\5\6";

    const uint64_t size = image.getSize64();
    if (size < kSmallestArchive) return log.fail("Zip to small to be an actual .zip archive.");
    const uint64_t start = size - std::min(size, kSearchWindow);
    const auto window = image.getMemData(start, size - start, log);
    if (!window) return log.fail("Failed to read end chunk.");
    const size_t found = asText(window->first(window->size() - kUnsearched)).rfind(kSignature);
    if (found == std::string_view::npos) return log.fail("Failed to find end-of-central-directory-record.");
    return start + found;
}

/// Where other bytes stand in the place of either record, the archive is read as a plain one.
bool readZip64Records(MemoryData& image, ZipEndRecords& records, LogBase& log) {
    if (records.endOffset <= kLastPlainEndOffset) return true;
    constexpr size_t kLocatorSize = Zip64EndRecord::kLocatorSize;
    const auto locatorBytes = image.getMemData(records.endOffset - kLocatorSize, kLocatorSize, log);
    if (!locatorBytes) return log.fail("Failed to check for Zip64 end-of-central-dir-locator.");
    ByteReader locator(*locatorBytes);
    if (locator.u32le() != kZip64LocatorSignature) return true;
    log.LogInfo("Found Zip64 end-of-central-dir-locator.");
    records.hasLocator = true;
    locator.skip(sizeof(uint32_t));  // the disk
    records.zip64Offset = locator.u64le();

    const auto record = image.getMemData(records.zip64Offset, Zip64EndRecord::kSize, log);
    if (!record) return log.fail("Failed to read the Zip64 end-of-central-dir-record.");
    if (loadLe32(record->data()) != kZip64EndSignature) return true;
    log.LogInfo("Found Zip64 end-of-central-dir-record.");
    records.zip64 = Zip64EndRecord::parse(*record);
    return true;
}

DirectoryExtent directoryOf(const EndRecord& end, const std::optional<Zip64EndRecord>& zip64, LogBase& log) {
    const DirectoryExtent wide = zip64 ? zip64->directory : DirectoryExtent{};
    const auto choose = [&](const std::string& tag, uint64_t plainValue, uint64_t marker, uint64_t wideValue) {
        const bool isWide = zip64 && plainValue == marker;
        log.LogDataLong(isWide ? tag + "64" : tag, isWide ? wideValue : plainValue);
        return isWide ? wideValue : plainValue;
    };
    DirectoryExtent directory;
    directory.entryCount = choose("numCentralDirEntries", end.entriesOnDisk, kWide16, wide.entryCount);
    if (end.entriesOnDisk == 0) {
        log.LogDataLong("numTotal", end.totalEntries);
        directory.entryCount = end.totalEntries;
    }
    directory.size = choose("szCentralDir", end.directorySize, kWide32, wide.size);
    directory.offset = choose("posCentralDir", end.directoryOffset, kWide32, wide.offset);
    return directory;
}

}  // namespace

std::optional<ZipEndRecords> getCentralDirLocations(MemoryData& image, LogBase& log) {
    const auto endOffset = findEndRecord(image, log);
    if (!endOffset) return std::nullopt;
    ZipEndRecords records{.endOffset = *endOffset};
    if (!readZip64Records(image, records, log)) return std::nullopt;
    const auto end = image.getMemData(*endOffset, EndRecord::kSize, log);
    if (!end) return log.fail("Failed to read the end-of-central-dir-record.");
    records.end = EndRecord::parse(*end);
    records.directory = directoryOf(records.end, records.zip64, log);
    if (records.end.commentLength != 0) {
        log.LogDataLong("commentLen", records.end.commentLength);
        const auto comment = image.getMemData(*endOffset + EndRecord::kSize, records.end.commentLength, log);
        if (!comment) return log.fail("Failed to read the zip file comment.");
        records.comment = asText(*comment);
    }
    return records;
}

bool loadCentralDirectory(const DirectoryExtent& directory, MemoryData& image, ZipSystem& model, LogBase& log) {
    uint64_t offset = directory.offset;
    for (uint64_t index = 0; index < directory.entryCount; ++index) {
        const auto header = image.getMemData(offset, CentralHeader::kSize, log);
        if (!header || loadLe32(header->data()) != kCentralSignature) {
            if (header) {
                log.LogInfo("Did not find central file header signature.");
            } else {
                log.LogError("Failed to access Nth central directory header.");
            }
            log.LogDataLong("index", index);
            log.LogDataLong("filePos", offset);
            return false;
        }
        auto& entry = model.addEntry<ZipEntryMapped>(image, offset);
        offset += CentralHeader::parse(*header).recordSize();
        if (log.verbose()) {
            LogContextExitor context(log, "preLoadEntryInfo");
            log.LogDataLong("index", index);
            entry.loadCentralDirInfo(log);
        }
    }
    model.detectEncryption(log);
    return true;
}

size_t dropOverlappingEntries(ZipSystem& model, size_t firstIndex, LogBase& log) {
    struct Span {
        uint64_t start;
        uint64_t end;
        ZipEntryMapped* entry;
    };
    std::vector<Span> spans;
    for (size_t index = firstIndex; index < model.entries().size(); ++index) {
        auto* entry = dynamic_cast<ZipEntryMapped*>(model.entries()[index].get());
        if (!entry) continue;
        const auto [start, end] = entry->storedSpan();
        spans.push_back({start, end, entry});
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });

    std::vector<uint32_t> overlapping;
    uint64_t reached = 0;
    for (const Span& span : spans) {
        if (span.start < reached) {
            log.LogError("The data of this entry overlaps that of another, so it is left out.");
            log.LogData("entry", span.entry->getFileName());
            overlapping.push_back(span.entry->entryId());
            continue;
        }
        reached = std::max(reached, span.end);
    }
    for (const uint32_t id : overlapping) model.removeEntryById(id);
    return overlapping.size();
}

}  // namespace vantrel
