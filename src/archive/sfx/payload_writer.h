// Writes the payload of a self-extractor.
#pragma once

#include "archive/sfx/simple_archive.h"
#include "text/time/sys_time.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class _vnDataSource;
class _vnOutput;

/// The operations are called in the order in which they stand here. Entry names use '/'.
class PayloadWriter : public SimpleArchive {
public:
    explicit PayloadWriter(_vnOutput& output) : output_(output) {}

    /// From 129 to 255 bits mean 192; every other number means 256.
    void setEncryption(int keyLengthBits, std::string_view password);
    /// False when there is to be encryption without a password.
    bool checkPassword() const { return !encrypted_ || !password_.empty(); }

    [[nodiscard]] bool writeMarker(LogBase& log);
    [[nodiscard]] bool writeHeader(LogBase& log);
    [[nodiscard]] bool writeArg(std::string_view name, std::string_view value, LogBase& log);
    [[nodiscard]] bool writeEndOfArgs(LogBase& log);
    [[nodiscard]] bool writePasswordCheck(LogBase& log);

    /// The reader takes every time as a count of local-time seconds.
    [[nodiscard]] bool appendDirEntry(std::string_view name, VantrelFileTime time, uint32_t attributes, LogBase& log);
    [[nodiscard]] bool appendDirectory(std::string_view name, LogBase& log);
    /// A file or a directory on disk, with its own time and attributes.
    [[nodiscard]] bool appendFile(std::string_view path, std::string_view name, ProgressMonitor& progress,
                                  LogBase& log);
    [[nodiscard]] bool appendFromSource(std::string_view name, _vnDataSource& source, VantrelFileTime time,
                                        uint32_t attributes, ProgressMonitor& progress, LogBase& log);
    [[nodiscard]] bool appendFromMemory(std::string_view name, ByteView bytes, VantrelFileTime time,
                                        uint32_t attributes, ProgressMonitor& progress, LogBase& log);
    [[nodiscard]] bool appendData(std::string_view name, ByteView bytes, LogBase& log);

    [[nodiscard]] bool writeEndOfArchive(LogBase& log);

private:
    bool writeEntryHeader(EntryType type, std::string_view name, VantrelFileTime time, uint32_t attributes,
                          LogBase& log);
    bool writeChunks(_vnDataSource& source, bool compressible, ProgressMonitor& progress, LogBase& log);
    bool writeChunk(DataBuffer& chunk, bool stored, LogBase& log);
    bool writeWord(uint32_t word, LogBase& log);

    _vnOutput& output_;
    DataBuffer piece_;
    DataBuffer deflated_;
};

}  // namespace vantrel
