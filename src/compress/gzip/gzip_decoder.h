// Reads a sequence of gzip members and checks the CRC-32 and size of each. A trailer that is missing altogether is
// accepted, and bytes after the last member are ignored.
#pragma once

#include <memory>

#include "compress/deflate/inflate_state.h"
#include "compress/gzip/gzip_header.h"

namespace vantrel {

/// How forgiving the reader is, and whose wording its log has.
enum class GzipDialect {
    Plain,     // a member starts at the first byte, and each further one right after the last
    Tarball,   // the same, for unpacking a .tar.gz
    Tolerant,  // skips whatever precedes a signature, and takes Unix compress data as a last member
};

class GzipDecoder final : public StreamCodec {
public:
    explicit GzipDecoder(GzipDialect dialect = GzipDialect::Plain);

    /// Makes the decoder finish after the first header, without writing anything.
    void stopAfterHeader() { headerOnly_ = true; }

    bool write(ByteView input, _vnOutput& output, LogBase& log) override;
    bool finish(_vnOutput& output, LogBase& log) override;
    bool finished() const override { return state_ == State::Finished; }

    /// The header read last, as far as it could be read; null before the first.
    const GzipHeader* header() const;

private:
    enum class State { Signature, Header, Data, Trailer, UnixCompress, Finished };

    bool scanForSignature(ByteView& input, LogBase& log);
    bool readHeader(ByteView& input, LogBase& log);
    void logHeader(LogBase& log) const;
    bool readData(ByteView& input, _vnOutput& output, LogBase& log);
    bool readTrailer(ByteView& input, LogBase& log);
    void startMember();
    bool refuseMember();

    const GzipDialect dialect_;
    bool headerOnly_ = false;
    State state_{};
    size_t membersRead_ = 0;
    uint64_t bytesTaken_ = 0;

    uint64_t bytesScanned_ = 0;
    uint8_t lastScanned_ = 0;
    GzipHeaderReader headerReader_;
    GzipHeader header_;
    InflateState inflater_{DeflateFormat::Raw};
    uint32_t crc_ = 0;
    uint32_t size_ = 0;
    DataBuffer trailer_;
    std::unique_ptr<StreamCodec> unixCompress_;
};

}  // namespace vantrel
