#include "archive/sfx/payload_writer.h"

#include <algorithm>

#include "compress/deflate/vantrel_deflate.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/progress_monitor.h"
#include "fs/file_info.h"
#include "fs/io/file_source.h"

namespace vantrel {
namespace {

constexpr uint32_t kFormatNumber = 1;
constexpr int kDeflateLevel = 6;
constexpr size_t kPieceSize = 1024 * 1024;
// The first pieces are small, so that data which does not compress is found out early.
constexpr size_t kTrialPieceSize = 90'000;
constexpr size_t kTrialPieces = 4;

bool isCompressible(std::string_view name) {
    constexpr std::string_view kPackedAlready[] = {".zip", ".gz", ".gif", ".jpg"};
    return std::ranges::none_of(kPackedAlready, [&](auto ending) { return endsWithIgnoreCase(name, ending); });
}

bool savesOverATenth(size_t deflatedSize, size_t size) {
    return deflatedSize * 10 < size * 9;
}

bool appendLenPrefixed(DataBuffer& out, ByteView bytes, LogBase& log) {
    if (bytes.size() > UINT16_MAX) return log.fail("A name or the settings are longer than 65535 bytes.");
    out.appendUint16_le(bytes.size());
    out.append(bytes);
    return true;
}

}  // namespace

void PayloadWriter::setEncryption(int keyLengthBits, std::string_view password) {
    encrypted_ = true;
    keyLength_ = keyLengthBits > 128 && keyLengthBits < 256 ? KeyLength::bits192 : KeyLength::bits256;
    setPassword(password);
}

bool PayloadWriter::writeWord(uint32_t word, LogBase& log) {
    std::array<uint8_t, sizeof word> bytes;
    storeLe32(bytes.data(), word);
    return output_.writeBytes(bytes, log);
}

bool PayloadWriter::writeMarker(LogBase& log) {
    const auto [first, second] = payloadMarker();
    return writeWord(first, log) && writeWord(second, log);
}

bool PayloadWriter::writeHeader(LogBase& log) {
    const uint8_t encryption[] = {encrypted_, static_cast<uint8_t>(keyLength_)};
    return checkPassword() && writeWord(kFormatNumber, log) && output_.writeBytes(encryption, log);
}

bool PayloadWriter::writeArg(std::string_view name, std::string_view value, LogBase& log) {
    DataBuffer record;
    return appendLenPrefixed(record, asBytes(name), log) && appendLenPrefixed(record, asBytes(value), log) &&
           output_.writeBytes(record, log);
}

bool PayloadWriter::writeEndOfArgs(LogBase& log) {
    constexpr uint8_t kEmptyName[] = {0, 0};
    return output_.writeBytes(kEmptyName, log);
}

bool PayloadWriter::writePasswordCheck(LogBase& log) {
    if (!encrypted_) return true;
    deriveKey();
    DataBuffer check(asBytes(kPasswordCheck));
    encrypt(check);
    const uint8_t length[] = {static_cast<uint8_t>(check.size())};
    return output_.writeBytes(length, log) && output_.writeBytes(check, log);
}

bool PayloadWriter::writeEntryHeader(EntryType type, std::string_view name, VantrelFileTime time, uint32_t attributes,
                                     LogBase& log) {
    DataBuffer storedName(asBytes(name));
    encrypt(storedName);

    DataBuffer header;
    header.appendUint32_le(kEntryMarker);
    header.appendChar(static_cast<uint8_t>(type));
    if (!appendLenPrefixed(header, storedName, log)) return false;
    header.appendUint64_le(time.toWin32FileTime());
    header.appendUint32_le(attributes);
    return output_.writeBytes(header, log);
}

bool PayloadWriter::writeChunk(DataBuffer& chunk, bool stored, LogBase& log) {
    encrypt(chunk);
    return writeWord(chunk.size() | (stored ? kStoredChunk : 0), log) && output_.writeBytes(chunk, log);
}

bool PayloadWriter::writeChunks(_vnDataSource& source, bool compressible, ProgressMonitor& progress, LogBase& log) {
    for (size_t index = 0;; ++index) {
        piece_.clear();
        const size_t wanted = compressible && index < kTrialPieces ? kTrialPieceSize : kPieceSize;
        const std::optional<size_t> count = source.readFully(piece_.extend(wanted), log);
        if (!count || progress.consumeProgress(*count, log)) return false;
        if (*count == 0) return writeWord(0, log);
        piece_.truncate(*count);

        if (compressible) {
            deflated_.clear();
            if (!VantrelDeflate::deflateDb(DeflateFormat::Raw, piece_, deflated_, kDeflateLevel, log)) return false;
            compressible = savesOverATenth(deflated_.size(), piece_.size());
        }
        if (!writeChunk(compressible ? deflated_ : piece_, !compressible, log)) return false;
    }
}

bool PayloadWriter::appendDirEntry(std::string_view name, VantrelFileTime time, uint32_t attributes, LogBase& log) {
    return writeEntryHeader(EntryType::directory, name, time, attributes, log);
}

bool PayloadWriter::appendDirectory(std::string_view name, LogBase& log) {
    return appendDirEntry(name, VantrelFileTime::now(), FileAttributes::kDirectory, log);
}

bool PayloadWriter::appendFile(std::string_view path, std::string_view name, ProgressMonitor& progress, LogBase& log) {
    vnFileInfo info;
    if (!info.loadFileInfo(path, log)) return false;
    info.lastWriteTime.toLocal();
    if (info.isDirectory) return appendDirEntry(name, info.lastWriteTime, info.attributes, log);

    _vnFileDataSource source;
    return source.openDataSourceFile(path, log) &&
           writeEntryHeader(EntryType::file, name, info.lastWriteTime, info.attributes, log) &&
           writeChunks(source, isCompressible(path), progress, log);
}

bool PayloadWriter::appendFromSource(std::string_view name, _vnDataSource& source, VantrelFileTime time,
                                     uint32_t attributes, ProgressMonitor& progress, LogBase& log) {
    return writeEntryHeader(EntryType::file, name, time, attributes, log) &&
           writeChunks(source, isCompressible(name), progress, log);
}

bool PayloadWriter::appendFromMemory(std::string_view name, ByteView bytes, VantrelFileTime time, uint32_t attributes,
                                     ProgressMonitor& progress, LogBase& log) {
    _vnMemoryDataSource source(bytes);
    return appendFromSource(name, source, time, attributes, progress, log);
}

bool PayloadWriter::appendData(std::string_view name, ByteView bytes, LogBase& log) {
    ProgressMonitor uncounted;
    return appendFromMemory(name, bytes, VantrelFileTime::now(), FileAttributes::kArchive, uncounted, log);
}

bool PayloadWriter::writeEndOfArchive(LogBase& log) {
    constexpr uint8_t kType[] = {static_cast<uint8_t>(EntryType::end)};
    return writeWord(kEntryMarker, log) && output_.writeBytes(kType, log);
}

}  // namespace vantrel
