/*
 * Turns the collected symbols of a block into DEFLATE output in whichever form is estimated to be
 * smallest: stored, fixed codes or dynamic codes. writeBlock() builds dynamic codes from the
 * symbol counts, has DynamicHeader work out the cost of describing them, compares the sizes and
 * writes the winner. The symbols, their counts and `plain` must stand for the same data. bits_
 * lives on between blocks, since a block may end within a byte, while startBlock() resets the
 * symbols and counts.
 */
#include "compress/deflate/block_writer.h"

#include <algorithm>

#include "compress/huffman.h"

namespace vantrel::deflate {
namespace {

// From a byte boundary: 3 bits of block header, 5 of padding and two 16-bit length fields.
constexpr size_t kStoredHeaderBits = 40;

// The codes of an alphabet, ready for a writer that sends the lowest bit first.
template <size_t Symbols>
std::array<uint32_t, Symbols> makeCodes(const std::array<uint8_t, Symbols>& lengths) {
    std::array<uint32_t, Symbols> codes;
    assignCodes(lengths, codes);
    for (size_t symbol = 0; symbol < Symbols; ++symbol) {
        // Huffman codes go out from their highest bit, so they are reversed for this writer: 110
        // becomes 011.
        codes[symbol] = reverseBits(codes[symbol], lengths[symbol]);
    }
    return codes;
}

// The description of a dynamic block's two codes (RFC 1951 section 3.2.7).
class DynamicHeader {
public:
    DynamicHeader(std::span<const uint8_t> literalLengths, std::span<const uint8_t> distanceLengths)
        : literalCount_(usedLength(literalLengths)), distanceCount_(usedLength(distanceLengths)) {
        std::array<uint8_t, kLiteralSymbols + kDistanceSymbols> all;
        std::copy_n(literalLengths.begin(), literalCount_, all.begin());
        std::copy_n(distanceLengths.begin(), distanceCount_, all.begin() + literalCount_);
        // The two lists are coded as one sequence, so a run may cross from the literal lengths
        // into the distance lengths.
        const size_t total = literalCount_ + distanceCount_;
        for (size_t start = 0, end = 0; start < total; start = end) {
            while (end < total && all[end] == all[start]) {
                ++end;
            }
            addRun(all[start], end - start);
        }
        makeCodeLengths(counts_, kMaxPrecodeLength, precodeLengths_);
        // Only lengths at the end of the prescribed order can be left out, and at least four must
        // stay because the header stores the count less 4.
        while (precodeCount_ > 4 && precodeLengths_[kPrecodeOrder[precodeCount_ - 1]] == 0) {
            --precodeCount_;
        }
    }

    size_t bitCount() const {
        // Three counts of 5, 5 and 4 bits, then 3 bits for each length sent. The block's own 3
        // header bits are left out here and for the fixed codes alike.
        size_t bits = 14 + 3 * precodeCount_;
        for (unsigned symbol = 0; symbol < kPrecodeSymbols; ++symbol) {
            bits += counts_[symbol] * (precodeLengths_[symbol] + extraBitsOf(symbol));
        }
        return bits;
    }

    void write(LsbBitWriter& bits) const {
        bits.put(literalCount_ - kFirstLengthSymbol, 5);
        bits.put(distanceCount_ - 1, 5);
        bits.put(precodeCount_ - 4, 4);
        for (size_t i = 0; i < precodeCount_; ++i) {
            bits.put(precodeLengths_[kPrecodeOrder[i]], 3);
        }
        const auto codes = makeCodes(precodeLengths_);
        for (const Item& item : std::span(items_).first(itemCount_)) {
            bits.queue(codes[item.symbol], precodeLengths_[item.symbol]);
            bits.put(item.extra, extraBitsOf(item.symbol));
        }
    }

private:
    struct Item {
        uint8_t symbol;
        uint8_t extra;
    };

    // Needs at least one length other than 0, or the scan would run past the front. For literals
    // the end-of-block symbol, counted in each block, provides it.
    static size_t usedLength(std::span<const uint8_t> lengths) {
        size_t count = lengths.size();
        while (lengths[count - 1] == 0) {
            --count;
        }
        return count;
    }

    static unsigned extraBitsOf(unsigned symbol) {
        return symbol < kRepeatPrevious ? 0 : kRepeatRanges[symbol - kRepeatPrevious].extraBits;
    }

    void add(unsigned symbol, size_t extra = 0) {
        ++counts_[symbol];
        items_[itemCount_++] = {static_cast<uint8_t>(symbol), static_cast<uint8_t>(extra)};
    }

    // Covers as much of a run as the repeat symbol can, and returns what is left.
    size_t addRepeats(unsigned symbol, size_t run) {
        const SymbolRange range = kRepeatRanges[symbol - kRepeatPrevious];
        while (run >= range.base) {
            // A run of 150 zeros with the long symbol, which covers 11 to 138, becomes one repeat
            // of 138 and one of 12.
            const size_t extra = std::min(run - range.base, (size_t{1} << range.extraBits) - 1);
            add(symbol, extra);
            run -= range.base + extra;
        }
        return run;
    }

    void addRun(uint8_t length, size_t run) {
        if (length == 0) {
            // The long symbol goes first and the short one gets the rest. Of 141 zeros, 138 go to
            // the long one and 3 to the short one; of 140, the last two are sent singly.
            run = addRepeats(kRepeatZeroShort, addRepeats(kRepeatZeroLong, run));
        } else {
            // The repeat symbol copies the length before it, so the first one has to be sent
            // itself. Eight equal lengths become one length, a repeat of 6 and one more length.
            add(length);
            run = addRepeats(kRepeatPrevious, run - 1);
        }
        for (; run > 0; --run) {
            add(length);
        }
    }

    size_t literalCount_;
    size_t distanceCount_;
    size_t precodeCount_ = kPrecodeSymbols;
    // Each item covers at least one length, so there can't be more items than lengths. Only the
    // first itemCount_ are set.
    std::array<Item, kLiteralSymbols + kDistanceSymbols> items_;
    size_t itemCount_ = 0;
    std::array<uint32_t, kPrecodeSymbols> counts_{};
    std::array<uint8_t, kPrecodeSymbols> precodeLengths_{};
};

}  // namespace

BlockWriter::BlockWriter() : symbols_(std::make_unique_for_overwrite<Symbol[]>(kBlockSymbols + kSpareSymbols + 1)) {
    startBlock();
}

void BlockWriter::writeBlock(ByteView plain, bool isFinal, DataBuffer& out) {
    static constexpr CodeLengths kFixed{kFixedLiteralLengths, kFixedDistanceLengths};
    CodeLengths dynamic;
    makeCodeLengths(literalCounts_, kMaxCodeLength, dynamic.literals);
    makeCodeLengths(distanceCounts_, kMaxCodeLength, dynamic.distances);
    const DynamicHeader header(dynamic.literals, dynamic.distances);

    const size_t dynamicBits = header.bitCount() + bitsOfSymbols(dynamic);
    const size_t fixedBits = bitsOfSymbols(kFixed);
    const size_t codedBits = std::min(dynamicBits, fixedBits);
    // Storing wins a tie: 1000 bytes cost 8040 bits, so they are stored once the better coded form
    // needs that many. An empty `plain` always takes the coded path.
    if (!plain.empty() && plain.size() * 8 + kStoredHeaderBits <= codedBits) {
        writeStoredBlock(plain, isFinal, out);
    } else {
        // On a tie the fixed codes are used, which need no description.
        const bool useFixed = fixedBits == codedBits;
        beginOutput(codedBits, out);
        bits_.put(isFinal, 1);
        bits_.put(useFixed ? kFixedBlock : kDynamicBlock, 2);
        if (!useFixed) {
            header.write(bits_);
        }
        writeSymbols(useFixed ? kFixed : dynamic);
        // Bits short of a whole byte normally wait in bits_ for the next block. After the final
        // block none follows, so they are padded out.
        if (isFinal) {
            bits_.alignToByte();
        }
        endOutput(out);
    }
    startBlock();
}

// `plain` must be at most 65535 bytes, the most its 16-bit length field can hold. After the
// alignment and the two fields bits_ holds no partial byte, so the data can be appended directly
// behind them.
void BlockWriter::writeStoredBlock(ByteView plain, bool isFinal, DataBuffer& out) {
    beginOutput(kStoredHeaderBits, out);
    bits_.put(isFinal, 1);
    bits_.put(kStoredBlock, 2);
    bits_.alignToByte();
    bits_.put(plain.size(), 16);
    bits_.put(plain.size() ^ 0xFFFF, 16);
    endOutput(out);
    out.append(plain);
}

size_t BlockWriter::bitsOfSymbols(const CodeLengths& lengths) const {
    size_t bits = 0;
    for (size_t symbol = 0; symbol < kLiteralSymbols; ++symbol) {
        // These counts include the end-of-block and length symbols. The extra bits of lengths are
        // added separately below, as they don't depend on the code.
        bits += size_t{literalCounts_[symbol]} * lengths.literals[symbol];
    }
    for (size_t slot = 0; slot < kLengthRanges.size(); ++slot) {
        bits += size_t{literalCounts_[kFirstLengthSymbol + slot]} * kLengthRanges[slot].extraBits;
    }
    for (size_t slot = 0; slot < kDistanceSymbols; ++slot) {
        bits += size_t{distanceCounts_[slot]} * (lengths.distances[slot] + kDistanceRanges[slot].extraBits);
    }
    return bits;
}

void BlockWriter::writeSymbols(const CodeLengths& lengths) {
    // A whole symbol in one queueing: the code with its extra bits above it. For a distance the extra bits are the
    // distance less its slot's base, so the base is taken off the code beforehand, shifted as the distance will be.
    struct Code {
        uint64_t bits;
        uint32_t count;
        uint32_t shift;  // of a distance, the length of its slot's code
    };
    const auto literalCodes = makeCodes(lengths.literals);
    const auto distanceCodes = makeCodes(lengths.distances);
    std::array<Code, kMaxMatch + 1> lengthCodes;
    for (uint32_t length = kMinMatch; length <= kMaxMatch; ++length) {
        const unsigned slot = kLengthSlots[length];
        const unsigned codeLength = lengths.literals[kFirstLengthSymbol + slot];
        // With a 7-bit code, length 14 in the slot with base 13 and one extra bit becomes the code
        // with a 1 above it, 8 bits in all.
        lengthCodes[length] = {
            literalCodes[kFirstLengthSymbol + slot] | uint64_t{length - kLengthRanges[slot].base} << codeLength,
            codeLength + kLengthRanges[slot].extraBits, 0};
    }
    std::array<Code, kDistanceSymbols> slotCodes;
    for (size_t slot = 0; slot < kDistanceSymbols; ++slot) {
        const unsigned codeLength = lengths.distances[slot];
        // This may wrap below zero, which the addition of the shifted distance cancels. For
        // distance 6, base 5 and a 3-bit code, the code less 40 plus 48 leaves the code plus 8,
        // which is the extra bit 1 above it.
        slotCodes[slot] = {distanceCodes[slot] - (uint64_t{kDistanceRanges[slot].base} << codeLength),
                           codeLength + kDistanceRanges[slot].extraBits, codeLength};
    }
    // The loop works on a local copy of the writer, so it must be stored back at the end or the
    // pending bits and position are lost.
    LsbBitWriter bits = bits_;
    for (const auto [value, distance] : std::span(symbols_.get(), symbolCount_)) {
        // A distance of 0 marks a literal; otherwise `value` is a match length.
        if (distance == 0) {
            bits.put(literalCodes[value], lengths.literals[value]);
            continue;
        }
        const Code length = lengthCodes[value];
        const Code far = slotCodes[distanceSlot(distance)];
        // A match takes at most 15 + 5 bits for the length and 15 + 13 for the distance, 48 in
        // all.
        bits.queue(length.bits, length.count);
        bits.put(far.bits + (uint64_t{distance} << far.shift), far.count);
    }
    bits.put(literalCodes[kEndOfBlock], lengths.literals[kEndOfBlock]);
    bits_ = bits;
}

void BlockWriter::startBlock() {
    symbolCount_ = 0;
    literalCounts_.fill(0);
    distanceCounts_.fill(0);
    // Every coded block ends with this symbol once, so counting it in advance gives it a dynamic
    // code and includes it in the size estimates.
    literalCounts_[kEndOfBlock] = 1;
}

void BlockWriter::beginOutput(size_t bitCount, DataBuffer& out) {
    constexpr size_t kSpareBytes = 16;  // the block header, padding, and the writer's wide stores
    // The writer keeps a pointer into `out`, so nothing else may grow the buffer until
    // endOutput().
    bits_.setOutput(out.extend(bitCount / 8 + kSpareBytes).data());
}

void BlockWriter::endOutput(DataBuffer& out) {
    // Cuts off the spare room, so that the next block or stored data follows the last whole byte
    // written.
    out.truncate(static_cast<size_t>(bits_.position() - out.data()));
}

}  // namespace vantrel::deflate
