// The records of a ZIP archive, as PKWARE's application note lays them out. All integers are little-endian.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "text/time/sys_time.h"

namespace vantrel {
class LogBase;
}

namespace vantrel::zip {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagDescriptor = 1 << 3;
constexpr uint16_t kFlagStrongEncryption = 1 << 6;
constexpr uint16_t kFlagUtf8 = 1 << 11;

constexpr int kStored = 0;
constexpr int kShrunk = 1;
constexpr int kImploded = 6;
constexpr int kDeflated = 8;
constexpr int kDeflate64 = 9;
constexpr int kBzip2 = 12;
constexpr int kLzma = 14;
constexpr int kPpmd = 98;
constexpr int kAesWrapper = 99;  ///< the actual method is in the AES extra field

constexpr int kDefaultLevel = 6;

constexpr uint16_t kVersionDirectory = 10;
constexpr uint16_t kVersionDefault = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kVersionBzip2 = 46;
constexpr uint16_t kVersionLzma = 63;

constexpr uint16_t kZip64FieldId = 0x0001;
constexpr uint16_t kStrongEncryptionFieldId = 0x0017;
constexpr uint16_t kUnicodePathFieldId = 0x7075;
constexpr uint16_t kAesFieldId = 0x9901;

/// Our own encryption marker is no tagged field: it is this many bytes of a local extra area, led by the magic.
constexpr size_t kMarkerSize = 20;
constexpr uint32_t kMarkerMagic = 0xAB39F277;

/// In a size, offset or count, all ones mean "see the zip64 record".
constexpr uint32_t kWide32 = 0xFFFFFFFF;
constexpr uint16_t kWide16 = 0xFFFF;
/// The most bytes of a name, an extra area or a comment.
constexpr size_t kMaxFieldLength = 0xFFFF;

constexpr bool needs64Bits(uint64_t value) {
    return value >= kWide32;
}
constexpr uint32_t narrow32(uint64_t value) {
    return needs64Bits(value) ? kWide32 : static_cast<uint32_t>(value);
}
constexpr uint16_t narrow16(uint64_t value) {
    return value >= kWide16 ? kWide16 : static_cast<uint16_t>(value);
}

/// An entry's sizes and place, whichever fields hold them.
struct EntryExtent {
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
    uint64_t localOffset = 0;

    bool hasWideSize() const { return needs64Bits(uncompressedSize) || needs64Bits(compressedSize); }
    /// The values of a central zip64 field, in its order.
    std::vector<uint64_t> wideValues() const;
};

/// The fixed part of a local file header. A central header repeats all of it.
struct LocalHeader {
    static constexpr size_t kSize = 30;

    /// The signature is not checked.
    static LocalHeader parse(ByteView bytes);
    /// Both sizes become kWide32 when either needs 64 bits.
    void setSizes(const EntryExtent& extent);

    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    DosDateTime modified;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

struct CentralHeader : LocalHeader {
    static constexpr size_t kSize = 46;

    static CentralHeader parse(ByteView bytes);
    void setExtent(const EntryExtent& extent);
    /// With name, extra area and comment.
    size_t recordSize() const { return kSize + nameLength + extraLength + commentLength; }

    uint16_t versionMadeBy = 0;
    uint16_t commentLength = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localOffset = 0;
};

/// A header with what follows it. The lengths are those of the arguments; one that does not fit fails.
std::optional<DataBuffer> makeLocalRecord(LocalHeader header, std::string_view name, ByteView extra, LogBase& log);
std::optional<DataBuffer> makeCentralRecord(CentralHeader header, std::string_view name, ByteView extra,
                                            std::string_view comment, LogBase& log);
DataBuffer makeDataDescriptor(uint32_t crc, const EntryExtent& extent, bool wide);

struct ExtraField {
    uint16_t id;
    ByteView data;
};

/// Nothing at the end of the area and at a field that runs past it, which stays unread.
std::optional<ExtraField> nextExtraField(ByteReader& area);
bool hasExtraField(ByteView area, uint16_t id);
void appendExtraField(DataBuffer& area, uint16_t id, ByteView data);
/// The area with a zip64 field of these values in the place of its own, or last. Without values it has none.
DataBuffer withZip64Field(ByteView area, std::span<const uint64_t> values);

/// What the end records say of the central directory.
struct DirectoryExtent {
    uint64_t entryCount = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
};

struct EndRecord {
    static constexpr size_t kSize = 22;

    static EndRecord parse(ByteView bytes);
    static EndRecord describing(const DirectoryExtent& directory);
    /// The comment must fit its length field.
    void appendTo(DataBuffer& out, std::string_view comment) const;

    uint16_t entriesOnDisk = 0;
    uint16_t totalEntries = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    uint16_t commentLength = 0;
};

struct Zip64EndRecord {
    static constexpr size_t kSize = 56;
    /// The signature and the size field, which that size does not count.
    static constexpr size_t kPrefixSize = 12;
    static constexpr size_t kLocatorSize = 20;

    static Zip64EndRecord parse(ByteView bytes);
    /// Appends the record, which is going to stand at `offset` of the archive, and its locator.
    void appendWithLocator(DataBuffer& out, uint64_t offset, ByteView extensibleData = {}) const;

    uint64_t declaredSize = 0;  ///< as read
    uint16_t versionMadeBy = kVersionZip64;
    uint16_t versionNeeded = kVersionZip64;
    DirectoryExtent directory;
};

}  // namespace vantrel::zip
