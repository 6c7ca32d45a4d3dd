/*
 * Decodes the header, directories and values of a TIFF file in the byte order that the constructor
 * takes from the first byte. Directories are read with their four-byte fields left raw, and
 * valueOf or numbersOf resolves these later, when a caller needs the value. Directory entries and
 * values stored outside them are charged to one allowance that lasts as long as the object, so the
 * order and number of calls decide when it runs out.
 */
#include "xml/xmp/tiff_source.h"

#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr uint16_t kTiffMagic = 42;
constexpr uint16_t kIptcTag = 33723;

// Tiles and pages may share bytes, but a small file must not unfold into a huge one.
constexpr uint64_t kAllowanceFactor = 8;
// This is 64 MiB, so a file of 1 MiB may have 72 MiB read from it in total.
constexpr uint64_t kLeastAllowance = 64 << 20;

}  // namespace

size_t TiffIfdEntry::typeSize() const {
    switch (type) {
        case kShort:
        case kSignedShort: return 2;
        case kLong:
        case kSignedLong:
        case kFloat:
        case kDirectory: return 4;
        case kRational:
        case kSignedRational:
        case kDouble: return 8;
        // Covers BYTE, ASCII and UNDEFINED, and counts an unknown type as single bytes too.
        default: return 1;
    }
}

TiffSource::TiffSource(ByteView file)
    : file_(file),
      littleEndian_(asText(file).starts_with('I')),
      allowance_(kLeastAllowance + kAllowanceFactor * file.size()) {}

std::optional<uint32_t> TiffSource::readHeader(LogBase& log) const {
    if (file_.empty()) return log.fail("Failed to input 1st byte of TIFF file");
    if (file_.size() == 1) return log.fail("Failed to input 2nd byte of TIFF file");
    ByteReader in(file_.subspan(2));
    const uint16_t magic = readUint16(in);
    if (!in.ok()) return log.fail("Failed to input 2nd word of TIFF file");
    if (magic != kTiffMagic) return log.fail("Invalid TIFF file.  Did not find 42.");
    const uint32_t offset = readUint32(in);
    if (!in.ok()) return log.fail("Failed to input 1st IFD offset");
    // An offset equal to the file size passes here, but readIfd then finds no bytes for the entry
    // count.
    if (offset > size()) return log.fail("Failed to seek to 1st IFD offset");
    return offset;
}

std::optional<TiffIfd> TiffSource::readIfd(uint32_t offset, bool chained, LogBase& log) {
    ByteReader in(file_);
    in.skip(offset);
    if (!in.ok()) return log.fail("Failed to seek to next IFD offset");
    const uint16_t numEntries = readUint16(in);
    if (!in.ok()) return log.fail("Failed to read num entries in IFD");
    log.LogDataLong("numIfdEntries", numEntries);
    // Charged before the entries are read: 10 entries cost 120 bytes, and a directory that is read
    // again costs the same again.
    if (!spend(numEntries * TiffIfdEntry::kSize, log)) return std::nullopt;

    TiffIfd ifd;
    while (ifd.entries.size() < numEntries) {
        const std::optional<TiffIfdEntry> entry = readEntry(in, log);
        if (!entry) return std::nullopt;
        if (log.verbose()) logEntry(*entry, log);
        ifd.entries.push_back(*entry);
    }
    // The link directly follows the last entry, so it can only be read after the loop. When it is
    // not read, nextOffset stays 0, which callers take as the end of the chain.
    if (chained && numEntries > 0) ifd.nextOffset = readUint32(in);
    if (!in.ok()) return log.fail("Failed to input next IFD offset");
    return ifd;
}

std::optional<TiffIfdEntry> TiffSource::readEntry(ByteReader& in, LogBase& log) const {
    TiffIfdEntry entry;
    entry.tag = readUint16(in);
    if (!in.ok()) return log.fail("Failed to read tag in IFD");
    entry.type = readUint16(in);
    if (!in.ok()) return log.fail("Failed to field type in IFD");
    entry.count = readUint32(in);
    if (!in.ok()) return log.fail("Failed to count in IFD");
    // Kept undecoded, because only type and count tell whether these bytes are a value or an
    // offset.
    entry.field = in.bytes(TiffIfdEntry::kFieldSize);
    if (!in.ok()) return log.fail("Failed to offset in IFD");
    return entry;
}

void TiffSource::logEntry(const TiffIfdEntry& entry, LogBase& log) const {
    LogContextExitor context(log, "ifdEntry");
    if (entry.tag == kIptcTag || entry.tag == TiffIfdEntry::kXmpTag) {
        log.LogData("tag", entry.tag == kIptcTag ? "IPTC Metadata" : "XMP Metadata");
    } else {
        log.LogDataLong("tag", entry.tag);
    }
    log.LogDataLong("fieldType", entry.type);
    log.LogDataLong("count", entry.count);
    ByteReader field(entry.field);
    // Decoded as an offset even when the field holds the value itself: a single big-endian SHORT
    // of 1 is logged as 65536.
    const uint32_t offset = readUint32(field);
    log.LogDataLong("offset", offset);
    log.LogHex("offset_hex", offset);
}

bool TiffSource::spend(uint64_t count, LogBase& log) {
    // Comparing before subtracting keeps the unsigned allowance from wrapping around. A refused
    // request leaves it unchanged.
    if (count > allowance_) return log.fail("The TIFF file refers to the same bytes too many times.");
    allowance_ -= count;
    return true;
}

std::optional<ByteView> TiffSource::bytesAt(uint32_t offset, uint64_t count, LogBase& log) {
    ByteReader in(file_);
    in.skip(offset);
    const ByteView bytes = in.bytes(count);
    // The range check comes first, so a read outside the file costs nothing. It is not logged here
    // either, which leaves the message to the caller.
    if (!in.ok() || !spend(count, log)) return std::nullopt;
    return bytes;
}

std::optional<ByteView> TiffSource::valueOf(const TiffIfdEntry& entry, LogBase& log) {
    // Needs 64 bits: 536,870,912 RATIONAL values of 8 bytes make 4,294,967,296 bytes, which would
    // wrap to 0 in 32 bits and pass as an inline value.
    const uint64_t byteCount = uint64_t{entry.count} * entry.typeSize();
    // Two SHORT values fill the field exactly, while three take 6 bytes and are stored at an
    // offset. Inline values start at the first byte of the field in both byte orders and cost no
    // allowance.
    if (byteCount <= TiffIfdEntry::kFieldSize) return entry.field.first(byteCount);
    ByteReader field(entry.field);
    return bytesAt(readUint32(field), byteCount, log);
}

std::optional<std::vector<uint32_t>> TiffSource::numbersOf(const TiffIfdEntry& entry, LogBase& log) {
    const bool isShort = entry.type == TiffIfdEntry::kShort;
    const bool isLong = entry.type == TiffIfdEntry::kLong || entry.type == TiffIfdEntry::kDirectory;
    const std::optional<ByteView> value = isShort || isLong ? valueOf(entry, log) : std::nullopt;
    if (!value) {
        log.LogError("Failed to read the offsets or sizes of a TIFF entry.");
        log.LogDataLong("tag", entry.tag);
        return std::nullopt;
    }
    std::vector<uint32_t> numbers;
    // The value is a whole number of 2-byte or 4-byte elements, so the reader lands exactly on its
    // end. A count of 0 gives an empty list, not a failure.
    for (ByteReader in(*value); !in.atEnd();) numbers.push_back(isShort ? readUint16(in) : readUint32(in));
    return numbers;
}

}  // namespace vantrel
