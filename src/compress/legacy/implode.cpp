/*
 * Decodes imploded data onto the end of a buffer. Implode loads its trees from the front of the
 * input, the optional literal tree first, then lengths, then distances. After that, one bit per
 * symbol chooses between a literal and a match. Everything is read through one PaddedBitReader,
 * and once that is exhausted the loop ends without an error, leaving the output short.
 */
#include "compress/legacy/implode.h"

#include <algorithm>
#include <array>
#include <vector>

#include "compress/bit_io.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr uint16_t kBigDictionaryFlag = 0x02;
constexpr uint16_t kLiteralTreeFlag = 0x04;
constexpr size_t kLiteralValues = 256;
constexpr size_t kMatchValues = 64;
constexpr unsigned kMaxCodeLength = 16;

// Reads zeros past the end of the input, and remembers having done so.
class PaddedBitReader {
public:
    explicit PaddedBitReader(ByteView input) { bits_.setInput(input); }

    bool exhausted() const { return exhausted_; }
    uint32_t peek(unsigned count) {
        // The result is ignored because fewer bits than the table's width may be left near the
        // end, and a shorter code can still fit in them.
        bits_.has(count);
        return static_cast<uint32_t>(lowBits(bits_.peek(), count));
    }
    uint32_t take(unsigned count) {
        // Once set, the flag stays set and later reads give 0, so a caller can check once after
        // several reads.
        exhausted_ = exhausted_ || !bits_.has(count);
        return exhausted_ ? 0 : bits_.take(count);
    }

private:
    LsbBitReader bits_;
    bool exhausted_ = false;
};

class ShannonFanoTree {
public:
    bool load(PaddedBitReader& bits, size_t valueCount, LogBase& log) {
        std::vector<uint8_t> lengths;
        for (uint32_t groups = bits.take(8) + 1; groups > 0; --groups) {
            // Each group is a byte: the low half is the code length less 1, the high half the
            // number of values less 1. So 0x12 gives length 3 to the next 2 values.
            const auto length = static_cast<uint8_t>(bits.take(4) + 1);
            lengths.insert(lengths.end(), bits.take(4) + 1, length);
            if (lengths.size() > kLiteralValues) return log.fail("(Implode) ReadLengths failed.");
        }
        // Values that no group covered get length 0, which means that they have no code.
        lengths.resize(valueCount);
        buildTable(lengths);
        return true;
    }

    // Nothing if the bits match no code.
    std::optional<uint32_t> decode(PaddedBitReader& bits) const {
        const Entry entry = table_[bits.peek(width_)];
        if (entry.length == 0) return std::nullopt;
        // Only the code's own bits are consumed, though more were peeked. If they reach past the
        // end, the reader becomes exhausted, which the caller has to check.
        bits.take(entry.length);
        return entry.value;
    }

private:
    struct Entry {
        uint8_t value;
        uint8_t length;
    };

    // Codes count up from the longest, and within a length from the highest value.
    void buildTable(const std::vector<uint8_t>& lengths) {
        width_ = *std::max_element(lengths.begin(), lengths.end());
        table_.assign(size_t{1} << width_, {});
        // Codes are kept left-aligned in 16 bits, so that one counter serves all lengths. With
        // lengths 1, 2, 2 for values 0, 1, 2, value 2 gets 00, value 1 gets 01 and value 0 gets 1.
        uint32_t code = 0;
        for (unsigned length = width_; length > 0; --length) {
            for (size_t value = lengths.size(); value-- > 0;) {
                if (lengths[value] != length) continue;
                const size_t step = size_t{1} << length;
                // The first bit read is the lowest of the index, hence the reversal. A code
                // shorter than the width fills every slot that ends in it: in a table of width 2,
                // the code 1 takes slots 1 and 3.
                for (size_t index = reverseBits(code, kMaxCodeLength) % step; index < table_.size(); index += step) {
                    table_[index] = {static_cast<uint8_t>(value), static_cast<uint8_t>(length)};
                }
                code += 1U << (kMaxCodeLength - length);
            }
        }
    }

    unsigned width_ = 0;
    std::vector<Entry> table_;
};

class Implode {
public:
    Implode(ByteView input, uint16_t flags, DataBuffer& out)
        : bits_(input),
          hasLiteralTree_((flags & kLiteralTreeFlag) != 0),
          lowDistanceBits_((flags & kBigDictionaryFlag) != 0 ? 7 : 6),
          out_(out),
          start_(out.size()) {}

    bool explode(uint64_t size, LogBase& log) {
        if (!loadTrees(log)) return false;
        while (out_.size() - start_ < size && !bits_.exhausted()) {
            const bool decoded =
                bits_.take(1) != 0 ? decodeLiteral(log) : decodeMatch(size - (out_.size() - start_), log);
            if (!decoded) return false;
        }
        return true;
    }

private:
    bool loadTrees(LogBase& log) {
        if (hasLiteralTree_ && !literals_.load(bits_, kLiteralValues, log)) {
            return log.fail("(Implode) Loading of LitTree failed.");
        }
        if (!lengths_.load(bits_, kMatchValues, log)) return log.fail("(Implode) Loading of LengthTree failed.");
        return distances_.load(bits_, kMatchValues, log) || log.fail("(Implode) Loading of DistanceTree failed.");
    }

    bool decodeLiteral(LogBase& log) {
        const std::optional<uint32_t> byte = hasLiteralTree_ ? literals_.decode(bits_) : bits_.take(8);
        if (!byte) return log.fail("Failed to read shannon-fano tree (1)");
        // A byte read past the end is padding, not data.
        if (!bits_.exhausted()) out_.appendChar(static_cast<uint8_t>(*byte));
        return true;
    }

    bool decodeMatch(uint64_t maxLength, LogBase& log) {
        // The distance comes low part first. With six low bits, 5 followed by the tree symbol 3
        // gives 3 * 64 + 5 + 1 = 198.
        const uint32_t low = bits_.take(lowDistanceBits_);
        if (bits_.exhausted()) return true;
        const std::optional<uint32_t> high = distances_.decode(bits_);
        if (!high) return log.fail("Failed to read shannon-fano tree (2)");
        const std::optional<uint32_t> symbol = lengths_.decode(bits_);
        if (!symbol) return log.fail("Failed to read shannon-fano tree (3)");
        // The highest symbol, 63, has eight more bits added, so without a literal tree a match can
        // reach 63 + 2 + 255 = 320 bytes.
        const uint64_t length = *symbol + (hasLiteralTree_ ? 3 : 2) + (*symbol == kMatchValues - 1 ? bits_.take(8) : 0);
        if (bits_.exhausted()) return true;

        // The dictionary starts out full of zeros.
        const size_t distance = (*high << lowDistanceBits_ | low) + 1;
        size_t at = out_.size();
        out_.extend(static_cast<size_t>(std::min(length, maxLength)));
        // Copying forward byte by byte lets a match overlap its own output: distance 1 repeats the
        // last byte. Counting from start_ keeps bytes that were in the buffer beforehand out of
        // the dictionary.
        for (; at < out_.size(); ++at) out_[at] = distance <= at - start_ ? out_[at - distance] : 0;
        return true;
    }

    PaddedBitReader bits_;
    const bool hasLiteralTree_;
    const unsigned lowDistanceBits_;
    ShannonFanoTree literals_;
    ShannonFanoTree lengths_;
    ShannonFanoTree distances_;
    DataBuffer& out_;
    const size_t start_;
};

}  // namespace

bool explodeBytes(ByteView input, uint16_t flags, uint64_t uncompressedSize, DataBuffer& out, LogBase& log) {
    return Implode(input, flags, out).explode(uncompressedSize, log);
}

}  // namespace vantrel
