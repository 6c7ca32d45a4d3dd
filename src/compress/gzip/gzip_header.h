// The header of a gzip member (RFC 1952): its fields, its writer and an incremental reader.
#pragma once

#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

constexpr uint8_t kGzipId1 = 0x1F;
constexpr uint8_t kGzipId2 = 0x8B;

/// Empty fields are left out. The name and the comment are UTF-8 here and ANSI in the file.
struct GzipHeader {
    std::string filename;
    std::string comment;
    DataBuffer extraData;
    uint32_t modifiedTime = 0;  // Unix seconds; 0 for none
    // These two are written, but never read back.
    uint8_t extraFlags = 0;
    uint8_t operatingSystem = 11;
};

/// Appends the header. Fails if the extra data exceeds 65535 bytes.
[[nodiscard]] bool writeGzipHeader(const GzipHeader& header, DataBuffer& out, LogBase& log);

class GzipHeaderReader {
public:
    enum class Field { Fixed, ExtraLength, Extra, Filename, Comment, Crc, None };
    enum class Status { NeedMore, Complete, BadId, BadMethod };

    /// Takes header bytes off the front of `input`. `header` is replaced once the fixed part has proved valid.
    Status read(ByteView& input, GzipHeader& header);

    /// The field that is being read.
    Field field() const { return field_; }
    /// The bytes of the field read last: the fixed ten after a refusal, the header's CRC after a header that has one.
    ByteView fieldBytes() const { return bytes_; }
    bool has(Field field) const;

private:
    bool gather(ByteView& input);
    Status accept(GzipHeader& header);

    Field field_ = Field::Fixed;
    uint8_t flags_ = 0;
    size_t extraLength_ = 0;
    DataBuffer bytes_;
};

}  // namespace vantrel
