/*
 * Compresses input of any size into one bzip2 stream. write() collects run-shortened bytes in
 * block_ and, each time the block is full, has endBlock() code it into bits_ and drain() pass the
 * result on. A partly filled block and its open run carry over to the next write(), so how the
 * input is divided makes no difference. finish() codes what is left and closes the stream, and
 * must come last.
 */
#include "compress/bzip2/block_coder.h"
#include "compress/bzip2/bzip2.h"
#include "compress/bzip2/bzip2_format.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

using namespace bzip2;

constexpr unsigned kBlockSizeDigit = 3;
constexpr size_t kBlockCapacity = kBlockSizeDigit * kBlockSizeUnit;
// A byte of input adds at most two to the block, so one that starts below this limit can't overrun
// the capacity.
constexpr size_t kBlockLimit = kBlockCapacity - 19;
// Includes the four bytes written out, so a count is at most 251. A run of 300 becomes one of 255
// with count 251 and one of 45 with count 41.
constexpr unsigned kLongestRun = 255;

class Bzip2Encoder final : public StreamCodec {
public:
    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        if (!input.empty() && !block_) {
            block_ = std::make_unique_for_overwrite<uint8_t[]>(kBlockCapacity);
            bits_.put(kStreamMagic << 8 | ('0' + kBlockSizeDigit), 32);
        }
        while (!input.empty()) {
            // The checksum covers the input as it came, before runs are shortened.
            blockCrc_ = updateBlockCrc(blockCrc_, takeFront(input, fillBlock(input)));
            // A block with room left means that all the input was taken.
            if (blockSize_ < kBlockLimit) break;
            endBlock();
            if (!drain(output, log)) return false;
        }
        return true;
    }

    bool finish(_vnOutput& output, LogBase& log) override {
        if (!block_) return true;
        if (blockSize_ > 0) endBlock();
        bits_.putMagic(kEndMagic);
        bits_.put(streamCrc_, 32);
        bits_.finish();
        return drain(output, log);
    }

private:
    // Takes input until the block is full, shortening runs, and returns how much it took.
    size_t fillBlock(ByteView input) {
        uint8_t* const block = block_.get();
        size_t size = blockSize_;
        uint8_t runByte = runByte_;
        unsigned runLength = runLength_;
        size_t taken = 0;
        while (taken < input.size() && size < kBlockLimit) {
            const uint8_t byte = input[taken++];
            runLength = byte == runByte && runLength < kLongestRun ? runLength + 1 : 1;
            runByte = byte;
            if (runLength > kRunThreshold) {
                // The last byte of the block is the run's count here, even if the run began in an
                // earlier write().
                ++block[size - 1];
                continue;
            }
            block[size++] = byte;
            // The fourth equal byte must be followed by a count, even if the run ends there.
            if (runLength == kRunThreshold) block[size++] = 0;
        }
        blockSize_ = size;
        runByte_ = runByte;
        runLength_ = runLength;
        return taken;
    }

    void endBlock() {
        compressBlock({block_.get(), blockSize_}, blockCrc_, bits_);
        streamCrc_ = combineCrc(streamCrc_, blockCrc_);
        // Resetting the run length keeps a run from continuing across blocks, where the count byte
        // would be gone. runByte_ can stay, as the next byte gets length 1 either way.
        blockSize_ = blockCrc_ = runLength_ = 0;
    }

    bool drain(_vnOutput& output, LogBase& log) {
        const size_t size = bits_.bytes.size();
        if (drainInto(output, bits_.bytes, log)) return true;
        log.LogError("Failed to send Bzip2 compressed bytes to output");
        log.LogDataLong("numBytes", size);
        return false;
    }

    std::unique_ptr<uint8_t[]> block_;  // null until there is input
    size_t blockSize_ = 0;
    uint8_t runByte_ = 0;
    unsigned runLength_ = 0;
    uint32_t blockCrc_ = 0;
    uint32_t streamCrc_ = 0;
    MsbBitWriter bits_;
};

}  // namespace

std::unique_ptr<StreamCodec> makeBzip2Encoder() {
    return std::make_unique<Bzip2Encoder>();
}

}  // namespace vantrel
