/*
 * Reads a TAR archive as a state machine: state_ names the part being read and missing_ how many
 * of its bytes are still to come. read pulls bytes from a source while _writeBytes is handed them,
 * but both give them to consume, which stores or forwards a piece and lets advance move on. A
 * header leads to extension data or member data, then to padding, then to the next header.
 * Subclasses take part through sawHeader, beginMember and endMember, and may end the loop with
 * stop.
 */
#include "archive/tar/tar_reader.h"

#include <algorithm>

#include "compress/stream_codec.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "fs/io/source_reading.h"

namespace vantrel {
namespace {

// The size comes from the archive and the data is gathered in memory, so it is bounded. Exactly
// 100,000 bytes still pass.
constexpr uint64_t kMaxExtensionSize = 100'000;
constexpr std::string_view kZipSignature = "PK\x03\x04";

}  // namespace

bool TarReader::read(_vnDataSource& source, LogBase& log) {
    DataBuffer storage;
    const MutableByteView buffer = storage.extend(kStreamBlockSize);
    while (state_ != State::Finished) {
        // Nothing keeps these bytes, so they are passed over at the source. missing_ becomes 0
        // because advance leaves a state only when nothing is missing.
        if (state_ == State::Padding || (state_ == State::Data && !output_)) {
            if (!discardBytes(source, std::exchange(missing_, 0), log) || !advance(log)) return false;
            continue;
        }
        const auto count = source.read(buffer.first(std::min<uint64_t>(missing_, buffer.size())), log);
        // Zero bytes mean that the source has ended, an error here even between two members. A
        // failed read is an empty optional, which does not compare equal to 0.
        if (count == 0) return failOnEarlyEnd(log);
        if (!count || !consume(buffer.first(*count), log)) return false;
    }
    return true;
}

bool TarReader::FinishStreamingUntar(LogBase& log) {
    const LogContextExitor context(log, "FinishStreamingUntar");
    if (state_ == State::Finished) return !failed();
    // An extension needs a member after it, so an archive that ends between the two is incomplete.
    if (state_ == State::Data || !extensions_.empty()) return log.fail("Unexpected end of archive file.");
    if (state_ == State::Header && missing_ != kTarBlockSize) log.LogError("Improperly terminated TAR archive.");
    return !failed();
}

bool TarReader::_writeBytes(ByteView bytes, LogBase& log) {
    streaming_ = true;
    while (!bytes.empty() && state_ != State::Finished) {
        if (!consume(takeFront(bytes, missing_), log)) return log.fail("StreamingUntarNext failed.");
    }
    return true;
}

/// Takes at most the bytes that the present state is missing.
bool TarReader::consume(ByteView piece, LogBase& log) {
    // The position follows from missing_: with 312 of the 512 bytes to come, the piece lands at
    // offset 200.
    if (state_ == State::Header) copyBytes(block_.end() - missing_, piece);
    if (state_ == State::Extension) extensions_.back().second += asText(piece);
    if (state_ == State::Data && output_ && !output_->writeBytes(piece, log)) {
        return log.fail("Failed to extract to file.");
    }
    missing_ -= piece.size();
    return advance(log);
}

/// Leaves each state that has all its bytes.
bool TarReader::advance(LogBase& log) {
    // A loop, because a state may need no bytes: an empty file passes through Data and Padding
    // straight to the next header.
    while (missing_ == 0 && state_ != State::Finished) {
        switch (state_) {
            case State::Header:
                if (!takeHeader(log)) return false;
                break;
            case State::Extension:
                sawHeader(block_, header_, extensions_.back().second);
                expect(State::Padding, tarPadding(header_.size));
                break;
            case State::Data:
                // The output is dropped and the next state set before endMember, which may destroy
                // the output or call stop. Setting the state afterwards would undo the stop.
                output_ = nullptr;
                expect(State::Padding, tarPadding(header_.size));
                if (!endMember(header_, log)) return false;
                break;
            default: expect(State::Header, kTarBlockSize);
        }
    }
    return true;
}

bool TarReader::takeHeader(LogBase& log) {
    if (block_ == TarBlock{}) {
        if (log.verbose()) log.LogInfo("end-of-tar indicated by two all-zero blocks.");
        stop();
        return true;
    }
    if (asText(block_).starts_with(kZipSignature)) {
        log.LogError("This is a .zip archive, not a TAR archive.");
        return failOnBadHeader(log);
    }
    const std::optional<TarHeader> parsed = TarHeader::parse(block_, log);
    if (!parsed) {
        TarHeader::logRawHeader(block_, log);
        return failOnBadHeader(log);
    }
    header_ = *parsed;

    if (header_.isExtension()) {
        if (header_.size == 0 || header_.size > kMaxExtensionSize) {
            log.LogError(header_.typeflag == TarHeader::kPaxRecords ? "Invalid size in PAX extended header."
                                                                    : "Invalid size in long filename header.");
            log.LogDataLong("size", header_.size);
            return false;
        }
        // A later extension replaces an earlier one of the same type.
        std::erase_if(extensions_, [&](const auto& earlier) { return earlier.first == header_.typeflag; });
        extensions_.emplace_back(header_.typeflag, "");
        expect(State::Extension, header_.size);
        return true;
    }

    sawHeader(block_, header_, {});
    // The exchange empties the list, so extensions apply to one member only.
    for (const auto& [type, data] : std::exchange(extensions_, {})) {
        if (!header_.applyExtension(type, data, log)) return false;
    }
    if (!header_.hasData()) header_.size = 0;
    // Set before beginMember, so that a stop called there is not overwritten.
    expect(State::Data, header_.size);
    return beginMember(header_, log);
}

void TarReader::expect(State state, uint64_t count) {
    state_ = state;
    missing_ = count;
}

bool TarReader::failOnEarlyEnd(LogBase& log) const {
    if (state_ == State::Data) return log.fail("Unexpected end of archive file.");
    if (state_ == State::Extension) {
        return log.fail(header_.typeflag == TarHeader::kPaxRecords ? "Failed to read PAX extended header."
                                                                   : "Failed to read long filename header.");
    }
    log.LogError("Failed to read TAR header.");
    return failOnBadHeader(log);
}

bool TarReader::failOnBadHeader(LogBase& log) const {
    if (streaming_)
        return log.fail(extensions_.empty() ? "Failed to parse tar header" : "Failed to parse TAR header..");
    return log.fail(extensions_.empty() ? "Failed to parse header from data source (2)"
                                        : "Failed to parse header from data source (1)");
}

}  // namespace vantrel
