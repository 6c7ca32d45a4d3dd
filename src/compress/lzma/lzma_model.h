// The adaptive probabilities of LZMA and the rules for choosing among them, shared by the encoder and the decoder.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace vantrel::lzma {

constexpr unsigned kProbabilityBits = 11;
constexpr uint32_t kRangeTop = 1U << 24;

constexpr uint32_t kMinMatch = 2;
constexpr uint32_t kMaxMatch = 273;
constexpr size_t kMaxPositionStates = 16;

/// Distances are coded less one, as "offsets". The largest marks the end of the stream.
constexpr uint32_t kEndMarker = UINT32_MAX;
constexpr unsigned kSlotBits = 6;
constexpr unsigned kAlignBits = 4;
/// Slots below the first are offsets by themselves; from the second on, all but the lowest bits are sent unmodelled.
constexpr unsigned kFirstSlotWithFooter = 4;
constexpr unsigned kFirstAlignedSlot = 14;
constexpr uint32_t kModelledOffsets = 128;
constexpr size_t kLengthClasses = 4;

constexpr unsigned footerBitsOfSlot(unsigned slot) {
    return slot / 2 - 1;
}
constexpr uint32_t baseOfSlot(unsigned slot) {
    return (2 | (slot & 1)) << footerBitsOfSlot(slot);
}
constexpr unsigned slotOfOffset(uint32_t offset) {
    const unsigned footerBits = static_cast<unsigned>(std::bit_width(offset | 2)) - 2;
    return 2 * footerBits + (offset >> footerBits);
}
constexpr size_t lengthClass(uint32_t length) {
    return std::min<size_t>(length - kMinMatch, kLengthClasses - 1);
}

/// The chance that the next bit is 0.
struct Probability {
    void learn(unsigned bit) {
        constexpr unsigned kAdaptationShift = 5;
        value += bit ? -(value >> kAdaptationShift) : ((1 << kProbabilityBits) - value) >> kAdaptationShift;
    }
    uint16_t value = 1U << (kProbabilityBits - 1);
};

template <unsigned Bits>
using BitTree = std::array<Probability, 1U << Bits>;

/// The kinds of the last few symbols.
class History {
public:
    static constexpr size_t kCount = 12;

    size_t index() const { return index_; }
    bool lastWasLiteral() const { return index_ < 7; }

    History afterLiteral() const { return History(index_ < 4 ? 0 : index_ < 10 ? index_ - 3 : index_ - 6); }
    History afterMatch() const { return History(lastWasLiteral() ? 7 : 10); }
    History afterRepeat() const { return History(lastWasLiteral() ? 8 : 11); }
    History afterShortRepeat() const { return History(lastWasLiteral() ? 9 : 11); }

    History() = default;

private:
    explicit History(unsigned index) : index_(index) {}

    unsigned index_ = 0;
};

/// The offsets of the last four matches, the latest first.
struct RecentOffsets : std::array<uint32_t, 4> {
    void promote(size_t index) {
        const uint32_t offset = (*this)[index];
        for (; index > 0; --index) (*this)[index] = (*this)[index - 1];
        front() = offset;
    }
    void push(uint32_t offset) { *this = {{offset, (*this)[0], (*this)[1], (*this)[2]}}; }
};

struct LengthModel {
    static constexpr unsigned kShortBits = 3;
    static constexpr unsigned kLongBits = 8;
    static constexpr uint32_t kFirstMiddle = kMinMatch + (1U << kShortBits);
    static constexpr uint32_t kFirstLong = kFirstMiddle + (1U << kShortBits);

    Probability notShort;
    Probability notMiddle;
    std::array<BitTree<kShortBits>, kMaxPositionStates> shortLengths;
    std::array<BitTree<kShortBits>, kMaxPositionStates> middleLengths;
    BitTree<kLongBits> longLengths;
};

class Model {
public:
    /// The properties byte is (pb * 5 + lp) * 9 + lc, and so lies below this.
    static constexpr unsigned kPropertiesLimit = 9 * 5 * 5;

    explicit Model(uint8_t properties)
        : contextBits_(properties % 9U),
          literalPositionMask_((1U << properties / 9 % 5) - 1),
          positionMask_((1U << properties / 45) - 1),
          literals_((literalPositionMask_ + 1) * kLiteralTableSize << contextBits_) {}

    size_t positionState(uint64_t position) const { return position & positionMask_; }

    /// A tree of 256 nodes, followed by two for use while the byte agrees with that at the last match's offset.
    Probability* literalTable(uint64_t position, uint8_t previousByte) {
        const size_t index = (position & literalPositionMask_) << contextBits_ | previousByte >> (8 - contextBits_);
        return &literals_[index * kLiteralTableSize];
    }
    Probability* footerTree(unsigned slot) { return &footers_[baseOfSlot(slot) - slot]; }

    std::array<std::array<Probability, kMaxPositionStates>, History::kCount> isMatch;
    std::array<Probability, History::kCount> isRepeat;
    std::array<std::array<Probability, History::kCount>, 3> isOlderRepeat;  // than the first, second and third
    std::array<std::array<Probability, kMaxPositionStates>, History::kCount> isLongRepeat;
    LengthModel matchLengths;
    LengthModel repeatLengths;
    std::array<BitTree<kSlotBits>, kLengthClasses> slots;
    BitTree<kAlignBits> alignedBits;

private:
    static constexpr size_t kLiteralTableSize = 0x300;

    unsigned contextBits_;
    uint32_t literalPositionMask_;
    uint32_t positionMask_;
    std::vector<Probability> literals_;
    std::array<Probability, kModelledOffsets> footers_;
};

}  // namespace vantrel::lzma
