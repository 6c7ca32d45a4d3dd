// The deflate compressor, raw or zlib-wrapped: hash chains over a sliding window, with greedy matching at the fast
// levels and lazy matching at the others. The output does not depend on how the input is cut into pieces.
#pragma once

#include <memory>

#include "compress/deflate/block_writer.h"
#include "compress/stream_codec.h"

namespace vantrel {

class DeflateState final : public StreamCodec {
public:
    /// Levels run from 0 (store) to 9; any other means the default.
    explicit DeflateState(DeflateFormat format, int level = kDefaultDeflateLevel);
    ~DeflateState() override;

    /// Output is held back until a block is full.
    bool write(ByteView input, _vnOutput& output, LogBase& log) override;
    /// Compresses one packet so that a receiver can decode all of it at once and needs no earlier packet: the output
    /// ends with the marker 00 00 FF FF. Packets below 64 bytes are stored. Not to be mixed with `write`.
    [[nodiscard]] bool writeFlushed(ByteView packet, bool storeOnly, _vnOutput& output, LogBase& log);
    /// Writes the final block and the zlib trailer. A second call adds nothing.
    bool finish(_vnOutput& output, LogBase& log) override;
    void logReadFailure(bool firstRead, LogBase& log) const override;

private:
    enum class Strategy { Store, Greedy, Lazy };
    struct Effort {
        Strategy strategy;
        uint32_t searchDepth;  // candidates tried for a match
        uint32_t niceLength;   // a match this long ends the search
    };
    struct Match {
        uint32_t length = 0;
        uint32_t distance = 0;
    };
    struct Window;
    /// What a match search may not pass.
    struct Bounds {
        int32_t end;
        int32_t floor;
        uint32_t niceLength;
    };

    static Effort effortOfLevel(int level);

    bool consume(ByteView input, _vnOutput& output, LogBase& log);
    void slideWindow();
    void parse(int32_t limit);
    void storeUpTo(int32_t limit);
    void matchUpTo(int32_t limit);
    Match findMatch(const Bounds& bounds, int32_t position, uint32_t longerThan, uint32_t depth);
    void insertPositions(const Bounds& bounds, int32_t from, int32_t to);
    void endBlock(bool isFinal);
    bool drain(_vnOutput& output, LogBase& log);

    const bool zlib_;
    Effort effort_;
    bool ended_ = false;
    uint32_t adler_ = 1;

    /// Positions count from the start of the window's bytes.
    std::unique_ptr<Window> window_;
    int32_t end_ = 0;         // of the input taken
    int32_t position_ = 0;    // of the next byte to code
    int32_t matchFloor_ = 0;  // no match starts before this
    uint32_t blockLength_ = 0;

    deflate::BlockWriter block_;
    DataBuffer pending_;
};

}  // namespace vantrel
