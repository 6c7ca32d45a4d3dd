// Reads and unpacks the payload of a self-extractor.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "archive/sfx/simple_archive.h"
#include "core/byte_reader.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class _vnDataSource;
class _vnOutput;

/// What became of one record. A failed one is filled as far as it got.
struct ExtractedRecord {
    std::string path;
    bool endOfArchive = false;
    bool isDirectory = false;
    bool skipped = false;
    /// The file could not be written because another process uses it.
    bool inUse = false;
    std::vector<std::string> createdDirectories;
};

/// The operations are called in the order in which they stand here.
class PayloadReader : public SimpleArchive {
public:
    /// Why readHeader fails.
    static constexpr std::string_view kHeaderError = "Failed to get 1st 6 bytes.";

    /// The source must be able to seek.
    explicit PayloadReader(_vnDataSource& source) : source_(source) {}

    [[nodiscard]] bool findMarker(LogBase& log);
    [[nodiscard]] bool readHeader(LogBase& log);
    [[nodiscard]] bool readArgs(LogBase& log);
    std::optional<std::string> getArg(std::string_view name) const;

    /// For an encrypted payload, after setPassword. It may be called again with another password.
    [[nodiscard]] bool verifyPassword(LogBase& log);

    /// Unpacks the next record below `directory`, or below the current directory when that is empty. With `testOnly`
    /// the record is decoded and nothing is created.
    [[nodiscard]] bool extractSaToFile(std::string_view directory, bool testOnly, ExtractedRecord& record,
                                       LogBase& log);

private:
    struct EntryHeader {
        std::string path;
        int64_t time;
        uint32_t attributes;
    };

    bool fillBuffer(size_t count, LogBase& log);
    /// The next bytes of the source, good until the next read. The reader has failed when they could not be had.
    ByteReader readField(size_t count, LogBase& log);
    std::optional<std::string> readLenPrefixed(std::string_view lengthError, std::string_view error, LogBase& log);

    std::optional<EntryType> readEntryType(LogBase& log);
    std::optional<EntryHeader> readEntryHeader(std::string_view directory, LogBase& log);
    bool extractDirectory(const EntryHeader& entry, bool testOnly, ExtractedRecord& record, LogBase& log);
    bool extractFile(const EntryHeader& entry, bool testOnly, ExtractedRecord& record, LogBase& log);
    bool copyChunks(_vnOutput& output, LogBase& log);

    _vnDataSource& source_;
    DataBuffer buffer_;
    DataBuffer passwordCheck_;
    std::map<std::string, std::string, std::less<>> arguments_;
};

/// Unpacks a whole self-extractor without running it.
[[nodiscard]] bool extractExe(std::string_view exePath, std::string_view directory, std::string_view password,
                              ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
