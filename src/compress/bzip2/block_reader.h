// The front end of the bzip2 decoder: from the bits of a block, in pieces cut anywhere, to its transformed bytes.
#pragma once

#include <optional>
#include <vector>

#include "compress/bzip2/bzip2_format.h"
#include "core/data_buffer.h"

namespace vantrel::bzip2 {

/// The values are logged as "BzipErrorCode".
enum class Error {
    None = 0,
    CutShort = -7,
    BlockCrc = -10,
    StreamCrc = -11,
    TooFewSelectors = -12,
    CodeTooLong = -13,
    BlockHeader = -15,
    OriginTooLarge = -23,
    NoBytesInUse = -24,
    TableCount = -25,
    NoSelectors = -26,
    Selector = -27,
    CodeLength = -28,
    RunPastCapacity = -30,
    BytePastCapacity = -31,
    OriginPastBlock = -32,
    RunCountMissing = -38,
    StreamHeader = -50,  // and down to -53, for each byte
};

/// Reads bits, the most significant first. Bits left over from one piece of input come before those of the next.
class MsbBitReader {
public:
    void setInput(ByteView input) { input_ = input; }
    unsigned bitsHeld() const { return count_; }

    /// Whether `count` (at most 32) bits can be taken. If not, the whole piece has been taken into the reader.
    bool has(unsigned count) {
        if (count_ >= count) return true;
        if (input_.size() >= 4) {
            append(loadBe32(input_.data()), 4);
            return true;
        }
        while (!input_.empty()) append(input_[0], 1);
        return count_ >= count;
    }
    /// Bits that have not arrived read as zero.
    uint32_t peek(unsigned count) const { return static_cast<uint32_t>(bits_ >> (64 - count)); }
    void drop(unsigned count) {
        bits_ <<= count;
        count_ -= count;
    }
    uint32_t take(unsigned count) {
        const uint32_t value = peek(count);
        drop(count);
        return value;
    }
    void alignToByte() { drop(count_ % 8); }

private:
    void append(uint64_t value, unsigned bytes) {
        count_ += 8 * bytes;
        bits_ |= value << (64 - count_);
        input_ = input_.subspan(bytes);
    }

    uint64_t bits_ = 0;  // aligned to the top
    unsigned count_ = 0;
    ByteView input_;
};

struct Block {
    uint32_t crc = 0;
    bool randomised = false;
    uint32_t origin = 0;
    DataBuffer bytes;
};

class BlockReader {
public:
    /// Prepares for a block whose magic has just been read.
    void start(size_t capacity);
    /// Reads on. False when the input is used up or, with `error` set, at fault; true when the block is whole.
    bool read(MsbBitReader& bits);

    Error error() const { return error_; }
    Block& block() { return block_; }

private:
    enum class Field { Crc, Origin, RangeMap, ByteMap, Counts, Selectors, CodeLengths, Symbols, None };

    /// Short codes are looked up; longer ones are found by comparing with the first code of each length.
    struct DecodeTable {
        static constexpr unsigned kLookupBits = 10;
        struct Entry {
            uint16_t symbol;
            uint16_t length;  // 0 in `lookup` for a longer code
        };

        void build(ByteView lengths);
        // Takes the next 20 bits. A length above 20 means that they start no code.
        Entry decode(uint32_t input) const;

        std::array<Entry, 1U << kLookupBits> lookup;
        std::array<uint32_t, kMaxCodeLength + 2> firstCode;  // aligned to 20 bits
        std::array<uint16_t, kMaxCodeLength + 2> firstIndex;
        std::array<uint16_t, kMaxSymbols> sortedSymbols;
    };

    bool readField(MsbBitReader& bits);
    bool readOrigin(MsbBitReader& bits);
    bool readByteMap(MsbBitReader& bits);
    bool readCounts(MsbBitReader& bits);
    bool readSelectors(MsbBitReader& bits);
    bool readCodeLengths(MsbBitReader& bits);
    bool readSymbols(MsbBitReader& bits);
    bool fail(Error error);

    Field field_ = Field::Crc;
    Error error_ = Error::None;
    size_t capacity_ = 0;
    Block block_;

    uint16_t rangesLeft_ = 0;
    DataBuffer bytesInUse_;
    size_t tableCount_ = 0;
    size_t selectorCount_ = 0;
    std::vector<uint8_t> selectors_;
    MoveToFrontList list_;  // first of tables, then of bytes
    DataBuffer lengths_;
    std::optional<uint32_t> currentLength_;
    size_t tablesRead_ = 0;
    std::array<DecodeTable, kMaxTables> tables_;

    /// Where the reading of symbols stands.
    struct Progress {
        size_t symbols = 0;
        size_t size = 0;
        size_t run = 0;
        size_t runWeight = 1;
    } progress_;
};

}  // namespace vantrel::bzip2
