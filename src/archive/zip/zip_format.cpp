/*
 * Converts ZIP headers and end records between raw bytes and structs, and edits the tagged fields
 * of extra areas. The parse functions read fields in stored order, without checking signatures or
 * reporting short input, so callers must have located a complete record. Values too large for a
 * header field become all ones there, and the true ones go into a zip64 field or record. Both must
 * come from the same extent, or a reader would misassign them.
 */
#include "archive/zip/zip_format.h"

#include <algorithm>

#include "core/log_base.h"

namespace vantrel::zip {
namespace {

constexpr size_t kSignatureSize = 4;
constexpr uint16_t kOnlyDisk = 0;

ByteReader afterSignature(ByteView record) {
    ByteReader in(record);
    in.skip(kSignatureSize);
    return in;
}

void readSharedFields(ByteReader& in, LocalHeader& header) {
    header.versionNeeded = in.u16le();
    header.flags = in.u16le();
    header.method = in.u16le();
    header.modified.time = in.u16le();
    header.modified.date = in.u16le();
    header.crc = in.u32le();
    header.compressedSize = in.u32le();
    header.uncompressedSize = in.u32le();
    header.nameLength = in.u16le();
    header.extraLength = in.u16le();
}

// The lengths come from the actual data, not from `header`, whose own length fields are ignored.
// The casts rely on fitsInHeader having passed.
void appendSharedFields(DataBuffer& out, const LocalHeader& header, size_t nameLength, size_t extraLength) {
    out.appendUint16_le(header.versionNeeded);
    out.appendUint16_le(header.flags);
    out.appendUint16_le(header.method);
    out.appendUint16_le(header.modified.time);
    out.appendUint16_le(header.modified.date);
    out.appendUint32_le(header.crc);
    out.appendUint32_le(header.compressedSize);
    out.appendUint32_le(header.uncompressedSize);
    out.appendUint16_le(static_cast<uint16_t>(nameLength));
    out.appendUint16_le(static_cast<uint16_t>(extraLength));
}

bool fitsInHeader(size_t longestField, LogBase& log) {
    return longestField <= kMaxFieldLength || log.fail("An entry's name or comment is longer than 65535 bytes.");
}

}  // namespace

// For 5 GiB that pack to 100 bytes at offset 0, only the uncompressed size is listed. A reader
// matches the values to the header fields that hold all ones, so this must select the same ones as
// setExtent. 0xFFFFFFFF itself counts as wide, being the marker.
std::vector<uint64_t> EntryExtent::wideValues() const {
    std::vector<uint64_t> values;
    for (const uint64_t value : {uncompressedSize, compressedSize, localOffset}) {
        if (needs64Bits(value)) values.push_back(value);
    }
    return values;
}

LocalHeader LocalHeader::parse(ByteView bytes) {
    ByteReader in = afterSignature(bytes);
    LocalHeader header;
    readSharedFields(in, header);
    return header;
}

// A local zip64 field has to carry both sizes, so one wide size marks the other too: 5 GiB packed
// to 100 bytes gives 0xFFFFFFFF twice.
void LocalHeader::setSizes(const EntryExtent& extent) {
    compressedSize = extent.hasWideSize() ? kWide32 : narrow32(extent.compressedSize);
    uncompressedSize = extent.hasWideSize() ? kWide32 : narrow32(extent.uncompressedSize);
}

CentralHeader CentralHeader::parse(ByteView bytes) {
    ByteReader in = afterSignature(bytes);
    CentralHeader header;
    header.versionMadeBy = in.u16le();
    readSharedFields(in, header);
    header.commentLength = in.u16le();
    in.skip(sizeof kOnlyDisk);
    header.internalAttributes = in.u16le();
    header.externalAttributes = in.u32le();
    header.localOffset = in.u32le();
    return header;
}

void CentralHeader::setExtent(const EntryExtent& extent) {
    compressedSize = narrow32(extent.compressedSize);
    uncompressedSize = narrow32(extent.uncompressedSize);
    localOffset = narrow32(extent.localOffset);
}

std::optional<DataBuffer> makeLocalRecord(LocalHeader header, std::string_view name, ByteView extra, LogBase& log) {
    if (!fitsInHeader(std::max(name.size(), extra.size()), log)) return std::nullopt;
    DataBuffer record;
    record.reserve(LocalHeader::kSize + name.size() + extra.size());
    record.appendUint32_le(kLocalSignature);
    appendSharedFields(record, header, name.size(), extra.size());
    record.append(name);
    record.append(extra);
    return record;
}

std::optional<DataBuffer> makeCentralRecord(CentralHeader header, std::string_view name, ByteView extra,
                                            std::string_view comment, LogBase& log) {
    if (!fitsInHeader(std::max({name.size(), extra.size(), comment.size()}), log)) return std::nullopt;
    DataBuffer record;
    record.reserve(CentralHeader::kSize + name.size() + extra.size() + comment.size());
    record.appendUint32_le(kCentralSignature);
    record.appendUint16_le(header.versionMadeBy);
    appendSharedFields(record, header, name.size(), extra.size());
    record.appendUint16_le(static_cast<uint16_t>(comment.size()));
    record.appendUint16_le(kOnlyDisk);
    record.appendUint16_le(header.internalAttributes);
    record.appendUint32_le(header.externalAttributes);
    record.appendUint32_le(header.localOffset);
    record.append(name);
    record.append(extra);
    record.append(comment);
    return record;
}

// Takes 16 bytes, or 24 when `wide`. Nothing in it tells which, so `wide` must agree with what the
// entry's headers announce. The compressed size comes first here, unlike in the zip64 field.
DataBuffer makeDataDescriptor(uint32_t crc, const EntryExtent& extent, bool wide) {
    DataBuffer descriptor;
    descriptor.appendUint32_le(kDescriptorSignature);
    descriptor.appendUint32_le(crc);
    for (const uint64_t size : {extent.compressedSize, extent.uncompressedSize}) {
        if (wide) {
            descriptor.appendUint64_le(size);
        } else {
            descriptor.appendUint32_le(narrow32(size));
        }
    }
    return descriptor;
}

std::optional<ExtraField> nextExtraField(ByteReader& area) {
    // Reading from a copy leaves `area` at the broken field's start, so that in.rest() in
    // withZip64Field still holds those bytes.
    ByteReader in = area;
    const uint16_t id = in.u16le();
    const ByteView data = in.bytes(in.u16le());
    if (!in.ok()) return std::nullopt;
    area = in;
    return ExtraField{id, data};
}

bool hasExtraField(ByteView area, uint16_t id) {
    ByteReader in(area);
    // Ends at the first field that runs past the area, so a match behind it is not found.
    while (const auto field = nextExtraField(in)) {
        if (field->id == id) return true;
    }
    return false;
}

void appendExtraField(DataBuffer& area, uint16_t id, ByteView data) {
    area.appendUint16_le(id);
    // The length field holds at most 65535, so callers must not pass more data than that.
    area.appendUint16_le(static_cast<uint16_t>(data.size()));
    area.append(data);
}

DataBuffer withZip64Field(ByteView area, std::span<const uint64_t> values) {
    DataBuffer pending;
    for (const uint64_t value : values) pending.appendUint64_le(value);
    DataBuffer result;
    const auto placeZip64Field = [&] {
        if (!pending.empty()) appendExtraField(result, kZip64FieldId, pending);
        // Emptied so that the field is placed once: an area of A, zip64, B, zip64 with one value
        // becomes A, zip64, B.
        pending.clear();
    };
    ByteReader in(area);
    while (const auto field = nextExtraField(in)) {
        if (field->id == kZip64FieldId) {
            placeZip64Field();
        } else {
            appendExtraField(result, field->id, field->data);
        }
    }
    // An area without a zip64 field gets it here, ahead of the unparsed tail. Behind that tail,
    // nextExtraField would stop before reaching it.
    placeZip64Field();
    result.append(in.rest());
    return result;
}

EndRecord EndRecord::parse(ByteView bytes) {
    ByteReader in = afterSignature(bytes);
    in.skip(2 * sizeof kOnlyDisk);
    // Braces evaluate their items from left to right, so the reads follow the record's layout.
    // Function arguments would not guarantee that.
    return {in.u16le(), in.u16le(), in.u32le(), in.u32le(), in.u16le()};
}

EndRecord EndRecord::describing(const DirectoryExtent& directory) {
    // 70000 entries become 0xFFFF here, and the zip64 record holds the real count.
    const uint16_t count = narrow16(directory.entryCount);
    return {count, count, narrow32(directory.size), narrow32(directory.offset)};
}

void EndRecord::appendTo(DataBuffer& out, std::string_view comment) const {
    out.appendUint32_le(kEndSignature);
    out.appendUint16_le(kOnlyDisk);
    out.appendUint16_le(kOnlyDisk);
    out.appendUint16_le(entriesOnDisk);
    out.appendUint16_le(totalEntries);
    out.appendUint32_le(directorySize);
    out.appendUint32_le(directoryOffset);
    out.appendUint16_le(static_cast<uint16_t>(comment.size()));
    out.append(comment);
}

Zip64EndRecord Zip64EndRecord::parse(ByteView bytes) {
    ByteReader in = afterSignature(bytes);
    Zip64EndRecord record{in.u64le(), in.u16le(), in.u16le()};
    in.skip(2 * sizeof(uint32_t) + sizeof(uint64_t));  // the disk numbers and the entries on this disk
    record.directory = {in.u64le(), in.u64le(), in.u64le()};
    return record;
}

void Zip64EndRecord::appendWithLocator(DataBuffer& out, uint64_t offset, ByteView extensibleData) const {
    constexpr uint32_t kDiskCount = 1;

    out.appendUint32_le(kZip64EndSignature);
    // Comes to 56 - 12 = 44 without extensible data.
    out.appendUint64_le(kSize - kPrefixSize + extensibleData.size());
    out.appendUint16_le(versionMadeBy);
    out.appendUint16_le(versionNeeded);
    out.appendUint32_le(kOnlyDisk);
    out.appendUint32_le(kOnlyDisk);
    out.appendUint64_le(directory.entryCount);
    out.appendUint64_le(directory.entryCount);
    out.appendUint64_le(directory.size);
    out.appendUint64_le(directory.offset);
    out.append(extensibleData);

    out.appendUint32_le(kZip64LocatorSignature);
    out.appendUint32_le(kOnlyDisk);
    // The locator holds the record's own offset, since extensible data makes the record's length
    // vary and a reader coming from the end could not step back over it.
    out.appendUint64_le(offset);
    out.appendUint32_le(kDiskCount);
}

}  // namespace vantrel::zip
