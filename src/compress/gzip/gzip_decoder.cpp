/*
 * Decodes gzip members one after another from input cut at any point. write() hands the remaining
 * input to the step for the current state; a step takes what it can use from the front and moves
 * the state on, from signature or header through data to trailer and back to the next member. The
 * checksum and size of a member build up during its data and are compared with its trailer. In the
 * tolerant dialect a scan comes before each header, and may switch to Unix compress data instead.
 * Whatever does not start a member is an error at first, but ends the stream quietly once a member
 * has been read.
 */
#include "compress/gzip/gzip_decoder.h"

#include "compress/lzw/lzw.h"
#include "core/checksums.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

using Field = GzipHeaderReader::Field;
using Status = GzipHeaderReader::Status;

constexpr size_t kTrailerSize = 8;

struct Wording {
    // Indexed by the value of GzipHeaderReader::Field, so the order must match that enumeration.
    std::array<std::string_view, 6> cutInField;
    std::string_view badId;
    std::string_view badMethod;
    std::string_view badData;
};

// One row for each GzipDialect.
constexpr Wording kWordings[] = {
    {{"Failed to read 1st 10 bytes.", "Failed to read XLEN", "Failed to read extra field",
      "Failed to read original filename", "Failed to read comment", "Failed to read CRC"},
     "Invalid GZip ID",
     "Invalid GZip compression method",
     "Inflate from source failed."},
    {{"(unTarGz) Failed to get gzip signature", "(unTarGz) Failed to get extra length",
      "(unTarGz) Failed to get extra data", "(unTarGz) Failed to get filename", "(unTarGz) Failed to get comment",
      "(unTarGz) Failed to get CRC"},
     "(unTarGz) Invalid GZip ID",
     "(unTarGz) Invalid GZip compression method",
     "unTarGz inflate failed (1)"},
    {{"Failed to get gzip signature", "Failed to get extra length", "Failed to get extra data",
      "Failed to get filename", "Failed to get comment", "Failed to get CRC"},
     "Invalid GZip ID",
     "Invalid GZip compression method",
     "Failed to inflate"},
};

// The dialect's value is the row number, without a range check, so a new dialect needs a row in
// the same position.
const Wording& wordingOf(GzipDialect dialect) {
    return kWordings[static_cast<size_t>(dialect)];
}

// Passes bytes on and adds them to a member's CRC-32 and size.
class ChecksummedOutput final : public _vnOutput {
public:
    // The sums are held by reference because this object lives for one call of readData, while a
    // member may span many.
    ChecksummedOutput(_vnOutput& target, uint32_t& crc, uint32_t& size) : target_(target), crc_(crc), size_(size) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override {
        crc_ = crc32Update(crc_, bytes);
        // The size wraps at 2^32, just as the gzip trailer stores it: a member of 4 GiB plus 5
        // bytes counts as 5.
        size_ += static_cast<uint32_t>(bytes.size());
        return target_.writeBytes(bytes, log);
    }

    _vnOutput& target_;
    uint32_t& crc_;
    uint32_t& size_;
};

}  // namespace

GzipDecoder::GzipDecoder(GzipDialect dialect) : dialect_(dialect) {
    startMember();
}

const GzipHeader* GzipDecoder::header() const {
    // Null until the first header has got past its fixed part. After a completed member the result
    // stays non-null, even though startMember has reset the reader.
    return membersRead_ > 0 || headerReader_.field() != Field::Fixed ? &header_ : nullptr;
}

bool GzipDecoder::write(ByteView input, _vnOutput& output, LogBase& log) {
    bool ok = true;
    // Each step has to take input, change the state or fail, or this loop would not end. Input
    // left over once the stream has finished is ignored.
    while (ok && !input.empty() && !finished()) {
        const size_t sizeBefore = input.size();
        switch (state_) {
            case State::Signature: ok = scanForSignature(input, log); break;
            case State::Header: ok = readHeader(input, log); break;
            case State::Data: ok = readData(input, output, log); break;
            case State::Trailer: ok = readTrailer(input, log); break;
            // Unix compress data has no members, so all further input belongs to that decoder and
            // nothing here needs to count it.
            default: return unixCompress_->write(input, output, log);
        }
        bytesTaken_ += sizeBefore - input.size();
    }
    return ok;
}

bool GzipDecoder::finish(_vnOutput& output, LogBase& log) {
    const Wording& wording = wordingOf(dialect_);
    switch (state_) {
        case State::Signature: return membersRead_ > 0 || log.fail("Failed to get 1st gzip signature bytes");
        case State::Header:
            // Input that ends within the fixed part after a complete member is plain trailing data
            // and logs nothing. A later header cut in an optional field is logged, yet
            // refuseMember still accepts the stream.
            if (membersRead_ == 0 || headerReader_.field() != Field::Fixed) {
                log.LogError(wording.cutInField[static_cast<size_t>(headerReader_.field())]);
            }
            return refuseMember();
        case State::Data:
            if (!inflater_.failed()) log.LogError("The deflate data is cut short.");
            return log.fail(wording.badData);
        case State::Trailer:
            // Ending right after the deflate data is accepted, with crc_ and size_ compared to
            // nothing. One to seven trailer bytes are a failure.
            if (trailer_.empty()) {
                log.LogInfo("End of stream encountered prior to CRC32 and ISIZE.");
                return true;
            }
            log.LogDataLong("nReceived", trailer_.size());
            return log.fail("Failed to get CRC32 and ISIZE");
        case State::UnixCompress: return unixCompress_->finish(output, log);
        case State::Finished: break;
    }
    return true;
}

bool GzipDecoder::scanForSignature(ByteView& input, LogBase& log) {
    // True only on the first call after a member, as startMember sets bytesScanned_ back to zero.
    if (membersRead_ > 0 && bytesScanned_ == 0) log.LogDataLong("numBytesProcessed", bytesTaken_);
    while (!input.empty()) {
        const uint8_t first = lastScanned_;
        // The previous byte is kept in a field, so a signature split between two pieces is still
        // found. In 00 1F 1F 8B the pairs overlap, and the match comes at the fourth byte.
        const uint8_t second = lastScanned_ = takeFront(input, 1)[0];
        // True for the first two bytes of this scan only, so the letters PK further on are skipped
        // like other junk.
        const bool atStart = ++bytesScanned_ == 2;
        if (atStart && first == 'P' && second == 'K') {
            log.LogError("This is a zip archive, not a GZIP.");
            return refuseMember();
        }
        // Both signatures looked for below begin with this same byte.
        if (first != kGzipId1) continue;
        if (second == kGzipId2) {
            // These two bytes are already gone from the input, the first perhaps with an earlier
            // piece, so the header reader is given a copy. It then needs more, and write() feeds
            // it the rest.
            const uint8_t signature[] = {first, second};
            ByteView signatureView = signature;
            state_ = State::Header;
            return readHeader(signatureView, log);
        }
        // Unix compress has no checksum, so two such bytes somewhere in trailing junk are not taken for it.
        if (second == kLzwMagic[1] && (membersRead_ == 0 || atStart)) {
            // The magic bytes were consumed by the scan, so the decoder must not expect them.
            unixCompress_ = makeLzwDecoder(LzwMagic::Absent);
            state_ = headerOnly_ ? State::Finished : State::UnixCompress;
            return true;
        }
    }
    return true;
}

bool GzipDecoder::readHeader(ByteView& input, LogBase& log) {
    switch (headerReader_.read(input, header_)) {
        case Status::NeedMore: return true;
        case Status::BadId:
            // After a complete member, a wrong ID only means trailing data and is not worth an
            // error.
            if (membersRead_ == 0) {
                log.LogError(wordingOf(dialect_).badId);
                log.LogDataHex("initialBytes", headerReader_.fieldBytes());
            }
            return refuseMember();
        case Status::BadMethod:
            log.LogError(wordingOf(dialect_).badMethod);
            // The third byte of the fixed part is the compression method.
            log.LogDataLong("compressionMethod", headerReader_.fieldBytes()[2]);
            return refuseMember();
        case Status::Complete: break;
    }
    logHeader(log);
    state_ = headerOnly_ ? State::Finished : State::Data;
    return true;
}

void GzipDecoder::logHeader(LogBase& log) const {
    if (dialect_ == GzipDialect::Tarball) log.LogInfo("GZip header OK.");
    if (dialect_ != GzipDialect::Tolerant) return;
    if (headerReader_.has(Field::Filename)) log.LogData("Filename", header_.filename);
    if (headerReader_.has(Field::Comment)) log.LogData("Comment", header_.comment);
    // The CRC is the last field of a gzip header, so the reader still holds its bytes here.
    if (headerReader_.has(Field::Crc)) log.LogDataHex("storedCrc", headerReader_.fieldBytes());
}

bool GzipDecoder::readData(ByteView& input, _vnOutput& output, LogBase& log) {
    ChecksummedOutput checksummed(output, crc_, size_);
    if (!inflater_.write(input, checksummed, log)) return log.fail(wordingOf(dialect_).badData);
    // Keeps only what lies beyond the deflate stream. If the last 30 bytes of a piece do, the
    // trailer takes 8 of them and the other 22 go to the next member.
    input = input.last(inflater_.unusedBytes());
    if (inflater_.finished()) state_ = State::Trailer;
    return true;
}

bool GzipDecoder::readTrailer(ByteView& input, LogBase& log) {
    // Takes no more than the bytes still missing, so the trailer may arrive in pieces and the next
    // member's bytes stay in the input.
    trailer_.append(takeFront(input, kTrailerSize - trailer_.size()));
    if (trailer_.size() < kTrailerSize) return true;
    if (loadLe32(&trailer_[0]) != crc_) return log.fail("The CRC32 of the gzip member does NOT match its data.");
    if (loadLe32(&trailer_[4]) != size_) return log.fail("The ISIZE of the gzip member does NOT match its data.");
    ++membersRead_;
    startMember();
    return true;
}

// Resets what belongs to one member. membersRead_ and bytesTaken_ carry on, since they describe
// the whole stream, and header_ remains available to callers.
void GzipDecoder::startMember() {
    state_ = dialect_ == GzipDialect::Tolerant ? State::Signature : State::Header;
    bytesScanned_ = lastScanned_ = 0;
    headerReader_ = {};
    inflater_.reset();
    crc_ = size_ = 0;
    trailer_.clear();
}

// What has no valid header is a failure at the start, and mere trailing data after a member.
bool GzipDecoder::refuseMember() {
    if (membersRead_ == 0) return false;
    state_ = State::Finished;
    return true;
}

}  // namespace vantrel
