// How each LZMA symbol breaks down into modelled bits. The same walk writes the bits, given a RangeEncoder, or adds up
// what they would cost, given a PriceCounter.
#pragma once

#include "compress/bit_io.h"
#include "compress/lzma/lzma_model.h"
#include "core/data_buffer.h"

namespace vantrel::lzma {

class RangeEncoder {
public:
    void bit(Probability& probability, unsigned value) {
        const uint32_t bound = (range_ >> kProbabilityBits) * probability.value;
        low_ += value ? bound : 0;
        range_ = value ? range_ - bound : bound;
        probability.learn(value);
        normalise();
    }
    void plainBits(uint32_t value, unsigned count) {
        while (count-- > 0) {
            range_ >>= 1;
            low_ += (value >> count & 1) ? range_ : 0;
            normalise();
        }
    }
    void finish() {
        for (int i = 0; i < 5; ++i) shiftLow();
    }

    DataBuffer bytes;

private:
    void normalise() {
        if (range_ >= kRangeTop) return;
        range_ <<= 8;
        shiftLow();
    }
    /// A byte and the FF bytes after it are held back for as long as a carry could still reach them.
    void shiftLow() {
        if (low_ >> 24 == 0xFF) {
            ++heldOnes_;
        } else {
            const auto carry = static_cast<uint8_t>(low_ >> 32);
            bytes.appendChar(held_ + carry);
            for (; heldOnes_ > 0; --heldOnes_) bytes.appendChar(0xFF + carry);
            held_ = static_cast<uint8_t>(low_ >> 24);
        }
        low_ = lowBits(low_, 24) << 8;
    }

    uint64_t low_ = 0;
    uint32_t range_ = UINT32_MAX;
    uint8_t held_ = 0;
    uint64_t heldOnes_ = 0;
};

/// Prices are in sixteenths of a bit.
struct PriceCounter {
    static constexpr unsigned kFractionBits = 4;

    /// The price of a bit by its probability: the logarithm is found by squaring once for each bit of the fraction.
    static constexpr auto kBitPrices = [] {
        std::array<uint8_t, 128> prices{};
        for (uint32_t i = 0; i < prices.size(); ++i) {
            uint32_t weight = 16 * i + 8;
            uint32_t exponent = 0;
            for (unsigned round = 0; round < kFractionBits; ++round) {
                weight *= weight;
                for (exponent *= 2; weight >= 1U << 16; weight /= 2) ++exponent;
            }
            prices[i] = static_cast<uint8_t>((kProbabilityBits << kFractionBits) - 15 - exponent);
        }
        return prices;
    }();

    void bit(const Probability& probability, unsigned value) {
        price += kBitPrices[(probability.value ^ ((0 - value) & ((1U << kProbabilityBits) - 1))) / 16];
    }
    void plainBits(uint32_t /*value*/, unsigned count) { price += count << kFractionBits; }

    uint32_t price = 0;
};

template <class Sink>
void codeTree(Sink& sink, Probability* nodes, uint32_t value, unsigned bits) {
    const uint32_t leaf = 1U << bits | value;
    while (bits-- > 0) sink.bit(nodes[leaf >> (bits + 1)], leaf >> bits & 1);
}

/// What the decoder knows before a symbol.
struct CoderState {
    History history;
    RecentOffsets recent{};
};

/// Codes the byte at `here`, which stands at `position` in the stream.
template <class Sink>
void codeLiteral(Sink& sink, Model& model, const CoderState& state, const uint8_t* here, uint64_t position) {
    sink.bit(model.isMatch[state.history.index()][model.positionState(position)], 0);
    Probability* const table = model.literalTable(position, position > 0 ? here[-1] : 0);
    if (state.history.lastWasLiteral()) return codeTree(sink, table, *here, 8);
    const unsigned matchByte = *(here - state.recent[0] - 1);
    const unsigned leaf = 0x100U | *here;
    unsigned agreeing = 0x100;
    for (unsigned bit = 8; bit-- > 0;) {
        const unsigned expected = (matchByte >> bit << 8) & agreeing;
        const unsigned value = leaf >> bit & 1;
        sink.bit(table[agreeing + expected + (leaf >> (bit + 1))], value);
        agreeing &= ~(expected ^ value << 8);
    }
}

template <class Sink>
void codeMatchStart(Sink& sink, Model& model, History history, size_t positionState, bool isRepeat = false) {
    sink.bit(model.isMatch[history.index()][positionState], 1);
    sink.bit(model.isRepeat[history.index()], isRepeat);
}

/// A repeat that is not long is one byte at the latest offset, and has no length to follow.
template <class Sink>
void codeRepeatStart(Sink& sink, Model& model, History history, size_t positionState, size_t index, bool isLong) {
    codeMatchStart(sink, model, history, positionState, true);
    for (size_t i = 0; i <= index && i < model.isOlderRepeat.size(); ++i) {
        sink.bit(model.isOlderRepeat[i][history.index()], i < index);
    }
    if (index == 0) sink.bit(model.isLongRepeat[history.index()][positionState], isLong);
}

template <class Sink>
void codeLength(Sink& sink, LengthModel& model, uint32_t length, size_t positionState) {
    sink.bit(model.notShort, length >= model.kFirstMiddle);
    if (length < model.kFirstMiddle) {
        return codeTree(sink, model.shortLengths[positionState].data(), length - kMinMatch, model.kShortBits);
    }
    sink.bit(model.notMiddle, length >= model.kFirstLong);
    if (length < model.kFirstLong) {
        return codeTree(sink, model.middleLengths[positionState].data(), length - model.kFirstMiddle, model.kShortBits);
    }
    codeTree(sink, model.longLengths.data(), length - model.kFirstLong, model.kLongBits);
}

template <class Sink>
void codeAlignedBits(Sink& sink, Model& model, uint32_t offset) {
    codeTree(sink, model.alignedBits.data(), reverseBits(offset, kAlignBits), kAlignBits);
}

/// Codes an offset up to, but without, its aligned bits. Returns whether it has those.
template <class Sink>
bool codeOffsetHead(Sink& sink, Model& model, uint32_t offset, size_t ofLengthClass) {
    const unsigned slot = slotOfOffset(offset);
    codeTree(sink, model.slots[ofLengthClass].data(), slot, kSlotBits);
    if (slot < kFirstSlotWithFooter) return false;
    const unsigned footerBits = footerBitsOfSlot(slot);
    const uint32_t footer = offset - baseOfSlot(slot);
    if (slot < kFirstAlignedSlot) {
        codeTree(sink, model.footerTree(slot), reverseBits(footer, footerBits), footerBits);
        return false;
    }
    sink.plainBits(footer >> kAlignBits, footerBits - kAlignBits);
    return true;
}

}  // namespace vantrel::lzma
