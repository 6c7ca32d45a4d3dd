// The deflate decoder: raw, zlib-wrapped or Deflate64. It takes input in pieces cut anywhere, and every call writes
// all the output that its input determines.
#pragma once

#include <array>
#include <memory>

#include "compress/bit_io.h"
#include "compress/deflate/inflate_table.h"
#include "compress/stream_codec.h"

namespace vantrel {

class InflateState final : public StreamCodec {
public:
    explicit InflateState(DeflateFormat format);

    /// Compares the Adler-32 of a zlib stream as soon as it arrives. Input after the end of the stream is not used.
    bool write(ByteView input, _vnOutput& output, LogBase& log) override;
    /// Fails if the stream was cut short. No input at all, and raw data that ends with a flush marker, are accepted.
    bool finish(_vnOutput& output, LogBase& log) override;
    bool finished() const override { return state_ == State::Finished; }
    bool failed() const { return state_ == State::Failed; }
    void logReadFailure(bool firstRead, LogBase& log) const override;

    /// How many bytes at the end of the last piece lay beyond the end of the stream.
    size_t unusedBytes() const { return unusedBytes_; }

    /// Starts on another stream of the same format.
    void reset();

    /// Promises that nothing else writes to the output until the stream ends. A sink that lends room then receives the
    /// decoded bytes in place once they outgrow the window, and its earlier output serves as the window.
    void ownOutput() { ownsOutput_ = true; }

private:
    enum class State {
        ZlibHeader,
        BlockHeader,
        StoredLength,
        StoredBytes,
        DynamicHeader,
        PrecodeLengths,
        CodeLengths,
        LiteralOrLength,
        Distance,
        AdlerTrailer,
        Finished,
        Failed,
    };
    /// The values are logged as "decodeErrNum".
    enum class Error {
        ZlibHeader = 1,
        CodeLengths = 2,
        LiteralCode = 3,
        Write = 4,
        Distance = 5,
        StoredLength = 7,
        BlockType = 9,
    };

    /// Each step returns false when it needs more input or has failed.
    bool step();
    bool readZlibHeader();
    bool readBlockHeader();
    bool readStoredLength();
    bool copyStoredBytes();
    bool readDynamicHeader();
    bool readPrecodeLengths();
    bool readCodeLengths();
    bool readLiteralOrLength();
    bool readDistance();
    bool readAdlerTrailer();
    bool decodeFast();
    bool endBlock();
    bool fail(Error error);

    bool startOutput(_vnOutput& output);
    bool makeRoom(_vnOutput& output, LogBase& log);
    bool borrowRoom(_vnOutput& output, size_t wanted);
    bool flush(_vnOutput& output, LogBase& log);
    void slideWindow();
    bool logFailure(LogBase& log) const;

    const DeflateFormat format_;
    State state_{};
    Error error_{};
    LsbBitReader bits_;
    bool finalBlock_ = false;
    bool mayEndHere_ = true;
    size_t unusedBytes_ = 0;
    uint32_t zlibHeader_ = 0;
    uint32_t computedAdler_ = 1;
    uint32_t receivedAdler_ = 0;
    uint32_t pendingLength_ = 0;  // of the stored block or match under way

    size_t literalCount_ = 0;
    size_t distanceCount_ = 0;
    size_t precodeCount_ = 0;
    size_t lengthsRead_ = 0;
    std::array<uint8_t, deflate::kLiteralSymbols + deflate::kDistanceSymbols> lengths_{};
    deflate::PrecodeTable precode_;
    deflate::BlockTables dynamicTables_;
    const deflate::BlockTables* tables_ = nullptr;

    /// History followed by output not yet written: the window of our own, or the room that the output lends.
    std::unique_ptr<uint8_t[]> window_;
    uint8_t* base_ = nullptr;
    size_t position_ = 0;
    size_t written_ = 0;
    /// Where the window must slide, or the output lend more room.
    size_t limit_ = 0;
    bool ownsOutput_ = false;
    bool inLentRoom_ = false;
};

}  // namespace vantrel
