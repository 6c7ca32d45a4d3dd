#include "archive/sfx/payload_reader.h"

#include "archive/extracted_file.h"
#include "compress/deflate/vantrel_deflate.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"
#include "fs/untrusted_name.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kMostArguments = 200;
constexpr size_t kChunkLimit = 2'048'576;

int64_t localFileTimeToUnixTime(uint64_t fileTime) {
    return VantrelSysTime::fromUnixTime(VantrelFileTime::fromWin32FileTime(fileTime).seconds, true).toUnixTime64();
}

void reportRecord(const ExtractedRecord& record, ProgressMonitor& progress, LogBase& log) {
    struct Outcome {
        std::string_view logTag;
        std::string_view event;
    };
    const Outcome outcome = record.skipped       ? Outcome{"skipped", "extractExe.Skipped"}
                            : record.isDirectory ? Outcome{"dirCreated", "extractExe.DirCreated"}
                                                 : Outcome{"extracted", "extractExe.Extracted"};
    if (log.verbose()) log.LogData(outcome.logTag, record.path);
    progress.progressInfo(outcome.event, record.path);
}

bool extractRecords(PayloadReader& reader, std::string_view directory, ProgressMonitor& progress, LogBase& log) {
    ExtractedRecord record;
    while (reader.extractSaToFile(directory, false, record, log)) {
        if (record.endOfArchive) return true;
        if (!record.path.empty()) reportRecord(record, progress, log);
    }
    if (record.path.empty()) return log.fail("exe extract failed.");
    log.LogData("failed_at", record.path);
    return false;
}

}  // namespace

bool PayloadReader::fillBuffer(size_t count, LogBase& log) {
    buffer_.clear();
    return count == 0 || source_.readFully(buffer_.extend(count), log) == count;
}

ByteReader PayloadReader::readField(size_t count, LogBase& log) {
    const bool complete = fillBuffer(count, log);
    ByteReader field(buffer_);
    if (!complete) field.fail();
    return field;
}

std::optional<std::string> PayloadReader::readLenPrefixed(std::string_view lengthError, std::string_view error,
                                                          LogBase& log) {
    ByteReader length = readField(sizeof(uint16_t), log);
    if (!length.ok()) return log.fail(lengthError);
    if (!fillBuffer(length.u16le(), log)) return log.fail(error);
    return std::string(buffer_.text());
}

bool PayloadReader::findMarker(LogBase& log) {
    const auto [first, second] = payloadMarker();
    LogNull quiet(log);
    while (scanForUint32(source_, first, quiet)) {
        if (readField(sizeof second, log).u32le() == second) return true;
    }
    return false;
}

bool PayloadReader::readHeader(LogBase& log) {
    LogContextExitor context(log, "readHeader");
    ByteReader header = readField(kHeaderSize, log);
    header.u32le();  // the format number
    encrypted_ = header.u8() != 0;
    keyLength_ = KeyLength{header.u8()};
    if (header.ok() && log.verbose()) {
        log.LogDataLong("aes", int{encrypted_});
        if (encrypted_) log.LogDataLong("keyLength", 8 * keySize());
    }
    return header.ok();
}

bool PayloadReader::readArgs(LogBase& log) {
    LogContextExitor context(log, "readArgs");
    for (size_t count = 0; count < kMostArguments; ++count) {
        const auto name = readLenPrefixed("Failed to read arg name len", "Failed to read arg name", log);
        if (!name) return false;
        if (name->empty()) break;
        auto value = readLenPrefixed("Failed to read arg value len", "Failed to read arg value", log);
        if (!value) return false;
        if (log.verbose()) log.LogData(*name, *value);
        arguments_[*name] = std::move(*value);
    }
    return true;
}

std::optional<std::string> PayloadReader::getArg(std::string_view name) const {
    const auto found = arguments_.find(name);
    return found == arguments_.end() ? std::nullopt : std::optional(found->second);
}

bool PayloadReader::verifyPassword(LogBase& log) {
    if (!encrypted_) return false;
    if (passwordCheck_.empty() && fillBuffer(readField(1, log).u8(), log)) passwordCheck_ = buffer_;
    deriveKey();
    DataBuffer check = passwordCheck_;
    return decrypt(check) && check.text() == kPasswordCheck;
}

std::optional<SimpleArchive::EntryType> PayloadReader::readEntryType(LogBase& log) {
    ByteReader field = readField(sizeof kEntryMarker, log);
    const uint32_t marker = field.u32le();
    if (!field.ok()) {
        log.LogError("Failed to find file marker");
        if (source_.position() == source_.size()) log.LogError("End of stream.");
        return std::nullopt;
    }
    if (marker != kEntryMarker) {
        log.LogError("File marker is invalid.");
        log.LogHex("marker", marker);
        return std::nullopt;
    }
    field = readField(sizeof(EntryType), log);
    if (!field.ok()) return log.fail("Failed to get entry type.");
    return EntryType{field.u8()};
}

std::optional<PayloadReader::EntryHeader> PayloadReader::readEntryHeader(std::string_view directory, LogBase& log) {
    const auto storedName = readLenPrefixed("Failed to get filename length", "Failed to get filename", log);
    if (!storedName || storedName->empty()) return std::nullopt;
    DataBuffer name(asBytes(*storedName));
    if (!decrypt(name)) return log.fail("Failed to decrypt filename.");
    std::optional<std::string> path = joinUntrustedName(directory, name.text(), log);
    if (!path) return std::nullopt;

    ByteReader field = readField(sizeof(uint64_t), log);
    if (!field.ok()) return log.fail("Failed to get filetime");
    const int64_t time = localFileTimeToUnixTime(field.u64le());
    field = readField(sizeof(uint32_t), log);
    if (!field.ok()) return log.fail("Failed to get file attributes");
    return EntryHeader{std::move(*path), time, field.u32le()};
}

bool PayloadReader::extractSaToFile(std::string_view directory, bool testOnly, ExtractedRecord& record, LogBase& log) {
    LogContextExitor context(log, "extractSaToFile");
    record = {};
    const std::optional<EntryType> type = readEntryType(log);
    if (!type) return false;
    if (type == EntryType::end) {
        log.LogInfo("Found end of archive.");
        record.endOfArchive = true;
        return true;
    }
    const std::optional<EntryHeader> entry = readEntryHeader(directory, log);
    if (!entry) return false;
    if (type == EntryType::directory) return extractDirectory(*entry, testOnly, record, log);
    // A record of an unknown type has no data, and is passed over.
    return type != EntryType::file || extractFile(*entry, testOnly, record, log);
}

bool PayloadReader::extractDirectory(const EntryHeader& entry, bool testOnly, ExtractedRecord& record, LogBase& log) {
    record.isDirectory = true;
    if (!testOnly) {
        if (!DirAutoCreate::ensureDir(entry.path, log, &record.createdDirectories)) {
            return log.fail("Failed to ensure directory exists.");
        }
        LogNull quiet;
        FileSys::setFileTime(entry.path, entry.time, quiet);
    }
    record.path = entry.path;
    return true;
}

bool PayloadReader::extractFile(const EntryHeader& entry, bool testOnly, ExtractedRecord& record, LogBase& log) {
    if (!testOnly && !DirAutoCreate::ensureFile(entry.path, log, &record.createdDirectories)) {
        log.LogError("Failed to ensure file can be created.");
        log.LogData("filename", entry.path);
        return false;
    }
    record.path = entry.path;

    _vnOutput nowhere;
    if (testOnly) return copyChunks(nowhere, log);
    ExtractedFile file(entry.path);
    if (!file.open(log)) {
        // Windows keeps its thumbnail caches locked, and they are not worth a failure.
        record.skipped = entry.path.ends_with("Thumbs.db");
        record.inUse = file.openError().code() == FileErrorCode::sharingViolation;
        if (!record.skipped) return log.fail("Failed to open file.");
        return copyChunks(nowhere, log);
    }
    if (!copyChunks(file.output(), log) || !file.commit(entry.time, log)) return false;
    if (entry.attributes != FileAttributes::kArchive) FileSys::setFileAttributes(entry.path, entry.attributes);
    return true;
}

bool PayloadReader::copyChunks(_vnOutput& output, LogBase& log) {
    while (true) {
        ByteReader field = readField(sizeof(uint32_t), log);
        if (!field.ok()) return log.fail("Failed to read compressed size.");
        const uint32_t header = field.u32le();
        if (header == 0) return true;

        const size_t size = header & ~kStoredChunk;
        if (size >= kChunkLimit) return log.fail("Too much data.");
        if (!fillBuffer(size, log)) return log.fail("Failed to read compressed data.");
        if (!decrypt(buffer_)) return log.fail("Failed to decrypt data.");
        if (header & kStoredChunk) {
            if (!output.writeBytes(buffer_, log)) return false;
        } else if (_vnMemoryDataSource chunk(buffer_);
                   !VantrelDeflate::inflateFromSource(DeflateFormat::Raw, chunk, output, log)) {
            return log.fail("Failed to inflate data.");
        }
    }
}

bool extractExe(std::string_view exePath, std::string_view directory, std::string_view password,
                ProgressMonitor& progress, LogBase& log) {
    progress.progressInfo("unzipBegin", "unzipBegin");
    _vnFileDataSource source;
    if (!source.openDataSourceFile(exePath, log)) return log.fail("Failed to open exe");
    if (!source.size()) return log.fail("Failed to get exe file size");
    progress.progressReset(*source.size(), log);

    PayloadReader reader(source);
    if (!reader.findMarker(log)) return log.fail("Failed to find marker in exe.");
    if (!reader.readHeader(log)) {
        log.LogData("ReadHeaderError", PayloadReader::kHeaderError);
        return false;
    }
    if (!reader.readArgs(log)) return log.fail("Failed to read internal exe args.");
    reader.setPassword(password);
    if (reader.isEncrypted() && !reader.verifyPassword(log)) return log.fail("Decryption password is incorrect.");

    progress.setAmountConsumed(source.position(), log);
    source.countProgress(&progress);
    const bool extracted = extractRecords(reader, directory, progress, log);
    progress.progressInfo("unzipEnd", "unzipEnd");
    return extracted;
}

}  // namespace vantrel
