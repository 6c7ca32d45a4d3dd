/*
 * Compresses by growing the current string for as long as the hash table knows it, then writing
 * its code and adding the string extended by the byte that did not fit. The current string and the
 * table outlive each call to write, so matches run across slices, and finish must be called to
 * write the last code and the last partial byte. Once the table is full, the ratio is checked at
 * intervals and a drop restarts the table.
 */
#include <vector>

#include "compress/bit_io.h"
#include "compress/lzw/lzw.h"
#include "compress/lzw/lzw_format.h"
#include "compress/matches.h"

namespace vantrel {
namespace {

using namespace lzw;

// Four slots for each possible code, so a probe is sure to meet an empty one.
constexpr unsigned kHashBits = 18;
constexpr uint32_t kHashMask = (1U << kHashBits) - 1;
constexpr uint64_t kRatioCheckInterval = 10000;
constexpr size_t kSliceSize = 64 * 1024;

class LzwEncoder final : public StreamCodec {
public:
    explicit LzwEncoder(LzwMagic magic) {
        if (magic == LzwMagic::Present) pending_.append(kLzwMagic);
        pending_.appendChar(kBlockMode | kMaxWidth);
    }

    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        if (current_ == kNoCode && !input.empty()) current_ = takeFront(input, 1)[0];
        while (!input.empty()) {
            const ByteView slice = takeFront(input, kSliceSize);
            beginOutput(slice.size());
            encode(slice);
            if (!endOutput(output, log)) return false;
        }
        return true;
    }

    bool finish(_vnOutput& output, LogBase& log) override {
        beginOutput(1);
        // Without any input there is no current string, and the header goes out alone.
        if (current_ != kNoCode) putCode(current_);
        bits_.alignToByte();
        return endOutput(output, log);
    }

private:
    void encode(ByteView input) {
        uint32_t current = current_;
        for (size_t i = 0; i < input.size(); ++i) {
            const uint32_t key = current << 8 | input[i];
            // Zero can mark an empty slot because strings get codes from 257 up. The probe ends at
            // the key's own slot or at the empty one where addString will put it.
            uint32_t slot = hashWord(key, kHashBits);
            while (slots_[slot] != 0 && keys_[slots_[slot]] != key) slot = (slot + 1) & kHashMask;
            if (slots_[slot] != 0) {
                current = slots_[slot];
                continue;
            }
            putCode(current);
            current = input[i];
            if (nextCode_ < kCodeCount) {
                addString(slot, key);
            } else if (bytesIn_ + i >= nextRatioCheck_) {
                checkRatio(bytesIn_ + i);
            }
        }
        current_ = current;
        bytesIn_ += input.size();
    }

    void addString(uint32_t slot, uint32_t key) {
        slots_[slot] = static_cast<uint16_t>(nextCode_);
        keys_[nextCode_] = key;
        // Widens once code 512 is given out, as the next code written may need ten bits. The
        // decoder, one string behind, widens when its nextCode_ reaches 512, after the same number
        // of codes.
        if (++nextCode_ > 1U << width_) changeWidth(width_ + 1);
    }

    // A full table no longer adapts, so it is dropped as soon as the ratio falls.
    void checkRatio(uint64_t bytesIn) {
        nextRatioCheck_ = bytesIn + kRatioCheckInterval;
        // Measured over the whole input in steps of 1/256: 20000 bytes in and 80000 bits out give
        // 512.
        const uint64_t ratio = bytesIn * 256 / (bitsOut_ / 8);
        if (ratio >= bestRatio_) {
            bestRatio_ = ratio;
            return;
        }
        // The clear code still has the old width and belongs to the group that changeWidth then
        // pads.
        putCode(kClearCode);
        changeWidth(kMinWidth);
        // The old keys can stay, since a key is read through a used slot.
        std::fill(slots_.begin(), slots_.end(), 0);
        nextCode_ = kClearCode + 1;
        bestRatio_ = 0;
    }

    void changeWidth(unsigned width) {
        while (codesToEndOfGroup(codesWritten_) != 0) putCode(0);
        width_ = width;
    }

    void putCode(uint32_t code) {
        bits_.put(code, width_);
        bitsOut_ += width_;
        ++codesWritten_;
    }

    // An input byte ends one code at most; the rest is room for clear codes and padding.
    void beginOutput(size_t inputSize) { bits_.setOutput(pending_.extend(2 * inputSize + 1024).data()); }

    bool endOutput(_vnOutput& output, LogBase& log) {
        pending_.truncate(static_cast<size_t>(bits_.position() - pending_.data()));
        return drainInto(output, pending_, log);
    }

    // An open hash table of codes, and for each code its key: the code of its prefix above its last byte.
    std::vector<uint16_t> slots_ = std::vector<uint16_t>(kHashMask + 1);
    std::unique_ptr<uint32_t[]> keys_ = std::make_unique_for_overwrite<uint32_t[]>(kCodeCount);
    uint32_t nextCode_ = kClearCode + 1;
    uint32_t current_ = kNoCode;
    unsigned width_ = kMinWidth;
    uint32_t codesWritten_ = 0;

    uint64_t bytesIn_ = 0;
    uint64_t bitsOut_ = 0;
    uint64_t nextRatioCheck_ = kRatioCheckInterval;
    uint64_t bestRatio_ = 0;

    LsbBitWriter bits_;
    DataBuffer pending_;
};

}  // namespace

std::unique_ptr<StreamCodec> makeLzwEncoder(LzwMagic magic) {
    return std::make_unique<LzwEncoder>(magic);
}

}  // namespace vantrel
