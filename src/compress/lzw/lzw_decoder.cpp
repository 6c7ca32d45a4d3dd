/*
 * Decodes .Z data that may arrive in pieces of any size. The first bytes go to the header, which
 * sets the largest code width and whether clear codes exist. After that each code is checked,
 * spelt into pending_ and used to define the string that the encoder added one code earlier. The
 * width follows from the size of the table, so both sides must count codes alike, and padding left
 * by a width change is dropped before the next code.
 */
#include "compress/bit_io.h"
#include "compress/lzw/lzw.h"
#include "compress/lzw/lzw_format.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

using namespace lzw;

constexpr size_t kFlushSize = 64 * 1024;

class LzwDecoder final : public StreamCodec {
public:
    explicit LzwDecoder(LzwMagic magic) : headerSize_(magic == LzwMagic::Present ? sizeof kLzwMagic + 1 : 1) {
        for (uint32_t byte = 0; byte < kByteCodes; ++byte) strings_[byte] = {.tail = byte, .prefix = 0, .length = 1};
    }

    bool write(ByteView input, _vnOutput& output, LogBase& log) override {
        if (header_.size() < headerSize_) {
            header_.append(takeFront(input, headerSize_ - header_.size()));
            if (header_.size() < headerSize_) return true;
            if (!readHeader(log)) return false;
        }
        bits_.setInput(input);
        bool valid = true;
        // Stops when no whole code is left. Bits that remain at the end go unreported, as finish
        // checks the header alone.
        while (valid && skipPadding() && bits_.has(width_)) {
            valid = decodeCode(bits_.take(width_));
            if (pending_.size() >= kFlushSize && !drainInto(output, pending_, log)) {
                return log.fail("Failed to write more to LZW output.");
            }
        }
        // Drained before the verdict, so the strings spelt ahead of a bad code still reach the
        // output.
        if (!drainInto(output, pending_, log)) return log.fail("Failed to write final amount to LZW output.");
        return valid || log.fail("Internal LZW failure.");
    }

    bool finish(_vnOutput& /*output*/, LogBase& log) override {
        return header_.size() == headerSize_ || log.fail("Failed to read header.");
    }

    void logReadFailure(bool firstRead, LogBase& log) const override {
        log.LogError(firstRead ? "Failed to read header." : "Failed to read more from LZW source.");
    }

private:
    static constexpr uint32_t kTailSize = 4;

    // A string is a prefix whose length is a multiple of four, and its last one to four bytes; so it is spelt out a
    // word at a time.
    struct String {
        uint32_t tail;
        uint16_t prefix;
        uint16_t length;
    };

    bool readHeader(LogBase& log) {
        if (headerSize_ > 1 && !equalBytes(header_.view().first(sizeof kLzwMagic), kLzwMagic)) {
            return log.fail("Invalid header.");
        }
        const uint8_t flags = header_[headerSize_ - 1];
        maxWidth_ = flags & kMaxWidthMask;
        if (maxWidth_ > kMaxWidth) return log.fail("maxbits too large.");
        if (maxWidth_ < kMinWidth) return log.fail("maxbits too small.");
        blockMode_ = (flags & kBlockMode) != 0;
        nextCode_ = blockMode_ ? kClearCode + 1 : kByteCodes;
        return true;
    }

    // Counts down as it drops, so padding cut off by the end of the input is resumed in the next
    // call.
    bool skipPadding() {
        for (; paddingCodes_ > 0; --paddingCodes_) {
            if (!bits_.has(paddingWidth_)) return false;
            bits_.drop(paddingWidth_);
        }
        return true;
    }

    bool decodeCode(uint32_t code) {
        ++codesAtThisWidth_;
        // Until started_ is set, a clear code falls through to the test below and is refused,
        // since it is not a plain byte.
        if (code == kClearCode && blockMode_ && started_) {
            nextCode_ = kClearCode + 1;
            previous_ = kNoCode;
            changeWidth(kMinWidth);
            return true;
        }
        const bool canAdd = previous_ != kNoCode && nextCode_ < 1U << maxWidth_;
        // With no previous string, just a plain byte is valid. Otherwise a code above nextCode_
        // would read an entry not written since the table was started.
        if (previous_ == kNoCode ? code >= kByteCodes : code > nextCode_ || (code == nextCode_ && !canAdd)) {
            return false;
        }
        // The code that this very step defines is the previous string followed by its own first byte.
        if (code == nextCode_) defineNextCode();
        firstByte_ = spell(code);
        if (canAdd) {
            defineNextCode();
            // As in compress itself, the first widening happens even in a table limited to nine bits.
            if (++nextCode_ == 1U << width_ && (width_ < maxWidth_ || width_ == kMinWidth)) changeWidth(width_ + 1);
        }
        previous_ = code;
        started_ = true;
        return true;
    }

    // Adds firstByte_ to the previous string. From "abcd", whose tail is full, "abcde" gets the
    // tail "e" and the code of "abcd" as prefix; "abcdef" then keeps that prefix and puts "f" in
    // bits 8 to 15.
    void defineNextCode() {
        const String& previous = strings_[previous_];
        const uint32_t inTail = previous.length % kTailSize;
        strings_[nextCode_] = {.tail = inTail == 0 ? firstByte_ : previous.tail | firstByte_ << (8 * inTail),
                               .prefix = inTail == 0 ? static_cast<uint16_t>(previous_) : previous.prefix,
                               .length = static_cast<uint16_t>(previous.length + 1)};
    }

    // Appends the string of a code and returns its first byte.
    uint8_t spell(uint32_t code) {
        const size_t length = strings_[code].length;
        // Words are stored from last to first, and the last may spill over: a string of 6 bytes is
        // written as bytes 4 to 7, then 0 to 3. The extra word makes room for bytes 6 and 7.
        uint8_t* const start = pending_.extend(length + kTailSize).data();
        pending_.truncate(pending_.size() - kTailSize);
        for (size_t words = (length + kTailSize - 1) / kTailSize; words-- > 0; code = strings_[code].prefix) {
            storeLe32(start + words * kTailSize, strings_[code].tail);
        }
        return *start;
    }

    void changeWidth(unsigned width) {
        // The padding has the old width. After 300 codes of ten bits, the last group holds 4, so 4
        // more codes of ten bits are dropped.
        paddingCodes_ = codesToEndOfGroup(std::exchange(codesAtThisWidth_, 0));
        paddingWidth_ = std::exchange(width_, width);
    }

    const size_t headerSize_;
    DataBuffer header_;
    unsigned maxWidth_ = 0;
    bool blockMode_ = false;

    LsbBitReader bits_;
    unsigned width_ = kMinWidth;
    uint32_t codesAtThisWidth_ = 0;
    unsigned paddingCodes_ = 0;
    unsigned paddingWidth_ = 0;

    std::unique_ptr<String[]> strings_ = std::make_unique_for_overwrite<String[]>(kCodeCount);
    uint32_t nextCode_ = 0;
    uint32_t previous_ = kNoCode;
    uint32_t firstByte_ = 0;  // of the string spelt last
    bool started_ = false;
    DataBuffer pending_;
};

}  // namespace

std::unique_ptr<StreamCodec> makeLzwDecoder(LzwMagic magic) {
    return std::make_unique<LzwDecoder>(magic);
}

}  // namespace vantrel
