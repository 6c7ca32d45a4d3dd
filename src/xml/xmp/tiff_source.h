// The header, directories and values of a TIFF file, each checked against the file before it is used.
#pragma once

#include <optional>
#include <vector>

#include "core/byte_reader.h"

namespace vantrel {

class LogBase;

struct TiffIfdEntry {
    enum Type : uint16_t {
        kByte = 1,
        kShort = 3,
        kLong,
        kRational,
        kSignedShort = 8,
        kSignedLong,
        kSignedRational,
        kFloat,
        kDouble,
        kDirectory,
    };
    static constexpr uint16_t kXmpTag = 700;
    static constexpr size_t kSize = 12;
    static constexpr size_t kFieldSize = 4;

    size_t typeSize() const;

    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    /// The value where it fits into these four bytes, and otherwise its offset.
    ByteView field;
};

struct TiffIfd {
    std::vector<TiffIfdEntry> entries;
    uint32_t nextOffset = 0;
};

class TiffSource {
public:
    explicit TiffSource(ByteView file);

    bool littleEndian() const { return littleEndian_; }
    size_t size() const { return file_.size(); }

    /// Gives the offset of the first directory.
    std::optional<uint32_t> readHeader(LogBase& log) const;
    /// Reads the link to the next directory only when `chained`, and never that of an empty directory.
    std::optional<TiffIfd> readIfd(uint32_t offset, bool chained, LogBase& log);

    // These give nothing for bytes outside the file, and once so much was read that its parts must overlap on purpose.
    std::optional<ByteView> bytesAt(uint32_t offset, uint64_t count, LogBase& log);
    std::optional<ByteView> valueOf(const TiffIfdEntry& entry, LogBase& log);
    /// For entries of the types SHORT, LONG and IFD.
    std::optional<std::vector<uint32_t>> numbersOf(const TiffIfdEntry& entry, LogBase& log);

private:
    uint16_t readUint16(ByteReader& in) const { return littleEndian_ ? in.u16le() : in.u16(); }
    uint32_t readUint32(ByteReader& in) const { return littleEndian_ ? in.u32le() : in.u32(); }
    std::optional<TiffIfdEntry> readEntry(ByteReader& in, LogBase& log) const;
    void logEntry(const TiffIfdEntry& entry, LogBase& log) const;
    bool spend(uint64_t count, LogBase& log);

    ByteView file_;
    bool littleEndian_;
    uint64_t allowance_;
};

}  // namespace vantrel
