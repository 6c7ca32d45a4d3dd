// The carry-less range coder of PPMd. A step divides the range by a total, then narrows it to one share of that.
#pragma once

#include "core/data_buffer.h"

namespace vantrel::ppmd {

class RangeCoder {
public:
    bool failed() const { return failed_; }

protected:
    void divide(uint32_t total) {
        range_ /= total;
        if (range_ == 0) [[unlikely]] {
            range_ = 1;
            failed_ = true;
        }
    }

    /// Narrows the range and calls `shift` with each byte that can no longer change.
    template <class Shift>
    void narrowAndShift(uint32_t start, uint32_t size, Shift shift) {
        constexpr uint32_t kTop = 1U << 24;
        constexpr uint32_t kBottom = 1U << 15;
        low_ += start * range_;
        range_ *= size;
        while (true) {
            if ((low_ ^ (low_ + range_)) >= kTop) {
                if (range_ >= kBottom) return;
                // Giving up the part beyond the boundary settles the top byte without a carry.
                range_ = (0 - low_) & (kBottom - 1);
            }
            if (range_ == 0) [[unlikely]] {
                failed_ = true;
                return;
            }
            shift(static_cast<uint8_t>(low_ >> 24));
            range_ <<= 8;
            low_ <<= 8;
        }
    }

    uint32_t low_ = 0;
    uint32_t range_ = UINT32_MAX;
    bool failed_ = false;
};

class RangeEncoder : public RangeCoder {
public:
    void encode(uint32_t start, uint32_t size, uint32_t total) {
        divide(total);
        narrowAndShift(start, size, [this](uint8_t byte) { bytes.appendChar(byte); });
    }
    void finish() { bytes.appendUint32_be(low_); }

    DataBuffer bytes;
};

/// Fails when the input runs out or names no share.
class RangeDecoder : public RangeCoder {
public:
    static constexpr size_t kMaxBytesPerStep = 4;

    void setInput(ByteView input) { input_ = input; }
    size_t bytesLeft() const { return input_.size(); }
    void start() {
        for (size_t i = 0; i < sizeof code_; ++i) shiftIn();
    }

    /// Begins a step: where in `total` the coded share lies. The result is always below `total`.
    uint32_t target(uint32_t total) {
        divide(total);
        const uint32_t count = (code_ - low_) / range_;
        if (count < total) [[likely]]
            return count;
        failed_ = true;
        return 0;
    }
    /// Begins a step with only two shares, and saves a division.
    bool targetIsBelow(uint32_t boundary, uint32_t total) {
        divide(total);
        return code_ - low_ < boundary * range_;
    }
    /// Ends the step.
    void accept(uint32_t start, uint32_t size) {
        narrowAndShift(start, size, [this](uint8_t) { shiftIn(); });
    }

private:
    void shiftIn() {
        if (input_.empty()) [[unlikely]] {
            failed_ = true;
            return;
        }
        code_ = code_ << 8 | input_[0];
        input_ = input_.subspan(1);
    }

    uint32_t code_ = 0;
    ByteView input_;
};

}  // namespace vantrel::ppmd
