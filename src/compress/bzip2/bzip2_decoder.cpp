/*
 * Decodes bzip2 data that arrives in pieces of any size. write() hands a piece to the bit reader
 * and repeats step(), which acts on state_, until the input runs out or an error is set. A stream
 * goes from its header to a magic number, then either through Block and BlockOutput back to the
 * next magic number, or through StreamCrc to a possible further header. A complete block is
 * unsorted, derandomised if flagged, expanded, checksummed and sent. error_ outlives the call, so
 * later calls report the failure again.
 */
#include <algorithm>

#include "compress/bzip2/block_reader.h"
#include "compress/bzip2/bzip2.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

using namespace bzip2;

constexpr uint16_t kRandomGaps[] = {
#include "compress/bzip2/random_gaps.inc"
};

// The error for a wrong second to sixth byte of a magic number.
constexpr int kBlockMagicErrors[] = {-16, -17, -18, -20, -21};
constexpr int kEndMagicErrors[] = {-33, -34, -35, -36, -37};

constexpr size_t kFlushSize = 64 * 1024;

// Undoes the Burrows-Wheeler transform. `links` is working space.
void unsortBlock(MutableByteView bytes, uint32_t origin, std::vector<uint32_t>& links) {
    std::array<uint32_t, 256> starts{};
    for (const uint8_t byte : bytes) ++starts[byte];
    uint32_t total = 0;
    // Turns the counts into the place where the rotations beginning with each byte start: two 'a'
    // and three 'b' become 0 and 2.
    for (uint32_t& start : starts) total += std::exchange(start, total);

    // Each sorted rotation gets its first byte, and above that the place of the rotation one byte further on.
    links.resize(bytes.size());
    // The low 8 bits hold the byte and the upper 24 the place, enough for the largest block of
    // 900000 bytes. For the bytes "ba" with origin 0, links[1] gets place 0 and 'b', links[0] gets
    // place 1 and 'a', and the walk below yields "ab".
    for (uint32_t i = 0; i < bytes.size(); ++i) links[starts[bytes[i]]++] = i << 8 | bytes[i];
    const uint32_t* const table = links.data();
    uint32_t link = origin << 8;
    for (uint8_t& byte : bytes) {
        link = table[link >> 8];
        byte = static_cast<uint8_t>(link);
    }
}

// Early encoders flipped a bit here and there to help their sorting along.
void derandomise(MutableByteView bytes) {
    // The first flip is two places before the first gap's value, and each later one is a further
    // gap on. The gaps start over after the last one.
    size_t gap = 0;
    for (size_t at = kRandomGaps[0] - 2; at < bytes.size(); at += kRandomGaps[++gap % std::size(kRandomGaps)]) {
        bytes[at] ^= 1;
    }
}

class Bzip2Decoder final : public StreamCodec {
public:
    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        bits_.setInput(input);
        while (error_ == Error::None && step()) {
            // step() has no access to the output, so it stops short of this state and the block is
            // written here.
            if (state_ == State::BlockOutput && !writeBlock(output, log)) return false;
        }
        return reportError(log);
    }

    bool finish(_vnOutput& /*output*/, LogBase& log) override {
        // Input may end before any byte, or after a complete stream even if a few bytes that match
        // another header follow. An end anywhere else means the data is incomplete, unless an
        // earlier error already explains it.
        const bool betweenStreams = state_ == State::StreamHeader && (streamsRead_ > 0 || bytesMatched_ == 0);
        if (!betweenStreams && !finished() && error_ == Error::None) {
            log.LogError("The bzip2 data is cut short.");
            error_ = Error::CutShort;
        }
        return reportError(log);
    }

    bool finished() const override { return state_ == State::Finished; }

private:
    enum class State { StreamHeader, Magic, Block, BlockOutput, StreamCrc, Finished };

    // False when more input is needed or the data is at fault.
    bool step() {
        switch (state_) {
            case State::StreamHeader: return bits_.has(8) && readStreamHeaderByte(bits_.take(8));
            case State::Magic: return bits_.has(8) && readMagicByte(bits_.take(8));
            // read() also returns false when it only needs more input. The reader's error is then
            // None, so fail() changes nothing and the next write() resumes the block.
            case State::Block: return reader_.read(bits_) ? enter(State::BlockOutput) : fail(reader_.error());
            case State::StreamCrc: return bits_.has(32) && endStream(bits_.take(32));
            default: return false;
        }
    }

    bool readStreamHeaderByte(uint32_t byte) {
        const bool isDigit = bytesMatched_ == 3;
        if (isDigit ? byte < '1' || byte > '9' : byte != (kStreamMagic >> (16 - 8 * bytesMatched_) & 0xFF)) {
            // After a complete stream, bytes that don't form another header are trailing data and
            // end the decoding without an error.
            if (streamsRead_ > 0) return enter(State::Finished);
            // Each header position has its own code, counting down from the first byte's.
            return fail(static_cast<Error>(static_cast<int>(Error::StreamHeader) - bytesMatched_));
        }
        ++bytesMatched_;
        if (!isDigit) return true;
        capacity_ = (byte - '0') * kBlockSizeUnit;
        streamCrc_ = 0;
        return enter(State::Magic);
    }

    bool readMagicByte(uint32_t byte) {
        // Selects the byte due next, from the top: 40 for the first of the six bytes, 0 for the
        // last.
        const unsigned shift = kMagicBits - 8 * static_cast<unsigned>(bytesMatched_ + 1);
        // The first byte decides which magic number is expected, 0x17 for the end and 0x31 for a
        // block. The other five are held to that choice.
        if (bytesMatched_ == 0) atEnd_ = byte == kEndMagic >> shift;
        if (byte != ((atEnd_ ? kEndMagic : kBlockMagic) >> shift & 0xFF)) {
            if (bytesMatched_ == 0) return fail(Error::BlockHeader);
            return fail(static_cast<Error>((atEnd_ ? kEndMagicErrors : kBlockMagicErrors)[bytesMatched_ - 1]));
        }
        ++bytesMatched_;
        if (shift > 0) return true;
        if (atEnd_) return enter(State::StreamCrc);
        reader_.start(capacity_);
        return enter(State::Block);
    }

    bool endStream(uint32_t storedCrc) {
        // streamCrc_ was built from the checksums computed over the decoded blocks, not from the
        // stored ones.
        if (storedCrc != streamCrc_) return fail(Error::StreamCrc);
        // The CRC can end within a byte, but a following stream starts on a byte boundary.
        bits_.alignToByte();
        ++streamsRead_;
        return enter(State::StreamHeader);
    }

    // False only when the output fails.
    bool writeBlock(_vnOutput& output, LogBase& log) {
        Block& block = reader_.block();
        unsortBlock(block.bytes, block.origin, links_);
        // The flips were made on the run-shortened bytes before sorting, so they are undone after
        // unsorting and before expandRuns() reads any count.
        if (block.randomised) derandomise(block.bytes);
        uint32_t crc = 0;
        for (ByteView rest = block.bytes; !rest.empty();) {
            const ByteView plain = expandRuns(rest);
            crc = updateBlockCrc(crc, plain);
            if (!output.writeBytes(plain, log)) {
                log.LogError("Failed to send Bzip2 decompressed bytes to output");
                log.LogDataLong("numBytes", plain.size());
                return false;
            }
        }
        // The checksum is known only once the whole block has been sent, so a bad block has
        // already reached the output. A missing run count found by expandRuns() takes precedence
        // over the mismatch it causes.
        if (crc != block.crc && error_ == Error::None) error_ = Error::BlockCrc;
        streamCrc_ = combineCrc(streamCrc_, crc);
        return enter(State::Magic);
    }

    // Takes bytes off the front of `rest` until the buffer is full and no run is open, and returns what they mean.
    ByteView expandRuns(ByteView& rest) {
        constexpr uint32_t kNoByte = 256;
        uint8_t* const start = plain_.get();
        uint8_t* out = start;
        const uint8_t* in = rest.data();
        const uint8_t* const end = in + rest.size();
        uint32_t previous = kNoByte;
        unsigned repeats = 0;
        // An open run goes on past the flush size, because `previous` and `repeats` are local and
        // the next call would not recognise its count byte.
        while (in != end && (out < start + kFlushSize || *in == previous)) {
            const uint8_t byte = *out++ = *in++;
            // Counts the bytes equal to the one before them, so the fourth of a run gives 3. Four
            // 'a' and a count byte of 2 come out as six 'a'.
            repeats = (repeats + 1) * (byte == previous);
            previous = byte;
            if (repeats < kRunThreshold - 1) continue;
            if (in == end) {
                error_ = Error::RunCountMissing;
                break;
            }
            out = std::fill_n(out, *in++, byte);
            // The count ends the run, so an equal byte after it starts a new one with a count of
            // its own.
            previous = kNoByte;
        }
        rest = {in, end};
        return {start, out};
    }

    bool enter(State state) {
        state_ = state;
        bytesMatched_ = 0;
        return true;
    }

    bool fail(Error error) {
        error_ = error;
        return false;
    }

    bool reportError(LogBase& log) const {
        if (error_ == Error::None) return true;
        log.LogDataLong("BzipErrorCode", static_cast<int>(error_));
        return log.fail("Failed to Bzip2 decompress data");
    }

    State state_ = State::StreamHeader;
    Error error_ = Error::None;
    MsbBitReader bits_;
    int bytesMatched_ = 0;  // of the stream header or magic number under way
    bool atEnd_ = false;    // that magic number is the one that ends a stream
    size_t streamsRead_ = 0;
    size_t capacity_ = 0;
    uint32_t streamCrc_ = 0;

    BlockReader reader_;
    std::vector<uint32_t> links_;
    // A run may start in the last slot before the flush size and still add its four bytes and a
    // count of 255: 65535 + 4 + 255 = 65794 bytes, within the 65795 here.
    std::unique_ptr<uint8_t[]> plain_ = std::make_unique_for_overwrite<uint8_t[]>(kFlushSize + kRunThreshold + 255);
};

}  // namespace

std::unique_ptr<StreamCodec> makeBzip2Decoder() {
    return std::make_unique<Bzip2Decoder>();
}

}  // namespace vantrel
