/*
 * Turns a header struct into bytes and back. The writer emits the optional fields in the order in
 * which the reader's Field values count up. For reading, read steps through those fields, has
 * skips the ones whose flag is clear, gather collects bytes and accept stores the result. The
 * current field and its bytes survive between calls, so a header may arrive in pieces of any size.
 */
#include "compress/gzip/gzip_header.h"

#include "compress/stream_codec.h"
#include "core/cp1252.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr size_t kFixedSize = 10;
constexpr uint8_t kMethodDeflate = 8;
constexpr size_t kMaxExtraSize = 0xFFFF;

enum Flag : uint8_t { kHasCrc = 0x02, kHasExtra = 0x04, kHasFilename = 0x08, kHasComment = 0x10 };

// An empty text must not leave even its terminator, since its flag is clear and a reader would
// take the zero for the next part.
void appendTextField(const std::string& text, DataBuffer& out) {
    if (text.empty()) return;
    out.append(utf8ToAnsi(text.c_str()));
    out.appendChar(0);
}

}  // namespace

bool writeGzipHeader(const GzipHeader& header, DataBuffer& out, LogBase& log) {
    if (header.extraData.size() > kMaxExtraSize) {
        log.LogDataLong("extraDataSize", header.extraData.size());
        return log.fail("The extra data of a gzip header cannot exceed 65535 bytes.");
    }
    out.appendChar(kGzipId1);
    out.appendChar(kGzipId2);
    out.appendChar(kMethodDeflate);
    out.appendChar((header.extraData.empty() ? 0 : kHasExtra) | (header.filename.empty() ? 0 : kHasFilename) |
                   (header.comment.empty() ? 0 : kHasComment));
    out.appendUint32_le(header.modifiedTime);
    out.appendChar(header.extraFlags);
    out.appendChar(header.operatingSystem);
    if (!header.extraData.empty()) {
        out.appendUint16_le(static_cast<uint16_t>(header.extraData.size()));
        out.append(header.extraData);
    }
    appendTextField(header.filename, out);
    appendTextField(header.comment, out);
    return true;
}

GzipHeaderReader::Status GzipHeaderReader::read(ByteView& input, GzipHeader& header) {
    while (field_ != Field::None) {
        if (has(field_)) {
            if (!gather(input)) return Status::NeedMore;
            if (const Status status = accept(header); status != Status::Complete) return status;
            // gather measures its progress by the size of bytes_, so the next field has to start
            // with an empty buffer.
            if (field_ != Field::Crc) bytes_.clear();
        }
        field_ = static_cast<Field>(static_cast<int>(field_) + 1);
    }
    return Status::Complete;
}

bool GzipHeaderReader::has(Field field) const {
    switch (field) {
        case Field::ExtraLength:
        case Field::Extra: return flags_ & kHasExtra;
        case Field::Filename: return flags_ & kHasFilename;
        case Field::Comment: return flags_ & kHasComment;
        case Field::Crc: return flags_ & kHasCrc;
        default: return true;
    }
}

// Collects the current field; true once it is whole.
bool GzipHeaderReader::gather(ByteView& input) {
    if (field_ == Field::Filename || field_ == Field::Comment) {
        // Without a zero in the input, all of it joins the field and the next line finds nothing
        // to take, so the field stays open. The zero itself is consumed but not stored.
        bytes_.append(takeFront(input, asText(input).find('\0')));
        return !takeFront(input, 1).empty();
    }
    // The 2 serves both the extra length and the CRC. An extra length of 0 makes the extra field
    // whole at once.
    const size_t size = field_ == Field::Fixed ? kFixedSize : field_ == Field::Extra ? extraLength_ : 2;
    bytes_.append(takeFront(input, size - bytes_.size()));
    return bytes_.size() == size;
}

GzipHeaderReader::Status GzipHeaderReader::accept(GzipHeader& header) {
    switch (field_) {
        case Field::Fixed:
            if (bytes_[0] != kGzipId1 || bytes_[1] != kGzipId2) return Status::BadId;
            if (bytes_[2] != kMethodDeflate) return Status::BadMethod;
            flags_ = bytes_[3];
            // Assigning a whole new header also empties the optional fields left from an earlier
            // member.
            header = {.modifiedTime = loadLe32(&bytes_[4])};
            break;
        case Field::ExtraLength: extraLength_ = loadLe16(bytes_.data()); break;
        case Field::Extra: header.extraData = bytes_; break;
        case Field::Filename: header.filename = ansiToUtf8(bytes_.text()); break;
        case Field::Comment: header.comment = ansiToUtf8(bytes_.text()); break;
        default: break;
    }
    return Status::Complete;
}

}  // namespace vantrel
