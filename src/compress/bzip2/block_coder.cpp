/*
 * Turns a filled block into the bits of one bzip2 block. compressBlock sorts the block in place,
 * writes the block header and hands the transformed bytes to a BlockCoder. Its constructor makes
 * every decision: bytes become move-to-front positions and run symbols, and groups of symbols are
 * matched with Huffman tables over several rounds. Its write method then only reads that state and
 * emits it in the order in which the decoder expects it.
 */
#include "compress/bzip2/block_coder.h"

#include <algorithm>
#include <vector>

#include "compress/bzip2/block_sort.h"
#include "compress/bzip2/bzip2_format.h"
#include "compress/huffman.h"

namespace vantrel::bzip2 {
namespace {

// Each round chooses selectors by the code lengths of the round before, then fits the lengths to
// that choice.
constexpr int kRefinements = 4;
constexpr unsigned kLongestCodeWritten = 17;
// The costs of a group under all tables are summed side by side in one word.
constexpr unsigned kCostBits = 10;
// No sum may carry into its neighbour: 50 symbols of at most 17 bits make 850, below 1024, and six
// fields of 10 bits fit in 64.
static_assert(kGroupSize * kLongestCodeWritten < 1U << kCostBits && kMaxTables * kCostBits <= 64);

using Frequencies = std::array<uint32_t, kMaxSymbols>;

class BlockCoder {
public:
    // The order matters: the alphabet comes from the bytes in use, the seeds from the symbol
    // counts, and the refinement from the seeds.
    explicit BlockCoder(ByteView transformed) {
        for (const uint8_t byte : transformed) inUse_[byte] = true;
        makeSymbols(transformed);
        seedTables();
        for (int round = 0; round < kRefinements; ++round) refineTables();
    }

    void write(MsbBitWriter& out) const {
        writeByteMap(out);
        writeSelectors(out);
        for (size_t table = 0; table < tableCount_; ++table) writeCodeLengths(table, out);
        writeSymbols(out);
    }

private:
    // Fills `symbols_`: 0 and 1 are the digits of a run of the front byte, position p in the list
    // becomes p + 1, and the highest symbol ends the block. With a and b in use, "aaab" gives 0,
    // 0, 2, 3.
    void makeSymbols(ByteView transformed) {
        DataBuffer values;
        for (unsigned byte = 0; byte < inUse_.size(); ++byte) {
            if (inUse_[byte]) values.appendChar(static_cast<uint8_t>(byte));
        }
        // For n byte values there are two run symbols, n - 1 positions other than the front, and
        // the end mark.
        alphabetSize_ = values.size() + 2;
        MoveToFrontList list(values);

        // A run never takes more symbols than it has bytes, so one extra place, for the end mark,
        // is enough.
        symbols_.resize(transformed.size() + 1);
        uint16_t* next = symbols_.data();
        size_t run = 0;
        const auto endRun = [&] {
            // Writes the run in digits worth 1 or 2 times a weight that doubles, the lowest first.
            // A run of 5 gives 0 and then 1: 1 * 1 + 2 * 2.
            for (; run > 0; run = (run - 1) / 2) *next++ = (run - 1) & kRunB;
        };
        uint8_t front = list.front();
        for (const uint8_t byte : transformed) {
            if (byte == front) {
                ++run;
                continue;
            }
            endRun();
            const unsigned position = list.find(byte);
            list.promote(position);
            front = byte;
            *next++ = static_cast<uint16_t>(position + 1);
        }
        // A run at the very end of the block has no other byte after it to flush it.
        endRun();
        *next++ = static_cast<uint16_t>(alphabetSize_ - 1);
        symbols_.resize(static_cast<size_t>(next - symbols_.data()));
    }

    // Gives each table a stretch of the alphabet, with an equal share of the symbols, for which it is cheap.
    void seedTables() {
        constexpr size_t kSymbolsForOneMoreTable[] = {200, 600, 1200, 2400};
        constexpr uint8_t kExpensive = 15;
        // Starting from the format's minimum of 2 tables, 700 symbols pass two thresholds and get
        // 4.
        for (const size_t threshold : kSymbolsForOneMoreTable) tableCount_ += symbols_.size() >= threshold;

        Frequencies frequencies{};
        for (const uint16_t symbol : symbols_) ++frequencies[symbol];
        size_t remaining = symbols_.size();
        size_t start = 0;
        // The share is worked out afresh from what remains, so the last stretch takes all that is
        // left.
        for (size_t tablesLeft = tableCount_; tablesLeft > 0; --tablesLeft) {
            size_t end = start;
            size_t taken = 0;
            while (taken < remaining / tablesLeft && end < alphabetSize_) taken += frequencies[end++];
            // Every other inner stretch gives back its last symbol, so that the overshoots do not add up.
            if (end > start + 1 && tablesLeft > 1 && (tableCount_ - tablesLeft) % 2 == 1) taken -= frequencies[--end];
            auto& lengths = lengths_[tablesLeft - 1];
            lengths.fill(kExpensive);
            // A cost of 0 inside the stretch and 15 outside makes the first round pick the table
            // whose stretch covers most of a group. These are not yet real code lengths.
            std::fill(lengths.begin() + start, lengths.begin() + end, 0);
            start = end;
            remaining -= taken;
        }
    }

    // Gives each group the table that codes it best, then fits each table to its groups.
    void refineTables() {
        std::array<uint64_t, kMaxSymbols> costs{};
        for (size_t table = 0; table < tableCount_; ++table) {
            for (size_t symbol = 0; symbol < alphabetSize_; ++symbol) {
                // Lengths of 3 under table 0 and 5 under table 1 are packed as 3 + 5 * 1024, so
                // one addition per symbol adds up the costs under all tables.
                costs[symbol] |= uint64_t{lengths_[table][symbol]} << (table * kCostBits);
            }
        }
        std::array<Frequencies, kMaxTables> frequencies{};
        // Rounds up: 120 symbols make groups of 50, 50 and 20.
        selectors_.resize((symbols_.size() + kGroupSize - 1) / kGroupSize);
        for (size_t index = 0; index < selectors_.size(); ++index) {
            uint64_t total = 0;
            for (const uint16_t symbol : group(index)) total += costs[symbol];
            const auto costOf = [total](size_t table) {
                return total >> (table * kCostBits) & ((1U << kCostBits) - 1);
            };
            size_t best = 0;
            // The comparison is strict, so a tie goes to the table with the lower number.
            for (size_t table = 1; table < tableCount_; ++table) best = costOf(table) < costOf(best) ? table : best;
            selectors_[index] = static_cast<uint8_t>(best);
            for (const uint16_t symbol : group(index)) ++frequencies[best][symbol];
        }
        for (size_t table = 0; table < tableCount_; ++table) {
            // The format has no way to leave a symbol without a code.
            for (uint32_t& frequency : frequencies[table]) frequency = std::max(frequency, 1U);
            // The lengths are fitted to the groups just assigned, so after the last round they
            // belong with the selectors that are written.
            makeCodeLengths({frequencies[table].data(), alphabetSize_}, kLongestCodeWritten, lengths_[table]);
        }
    }

    std::span<const uint16_t> group(size_t index) const {
        const size_t start = index * kGroupSize;
        return {&symbols_[start], std::min(kGroupSize, symbols_.size() - start)};
    }

    void writeByteMap(MsbBitWriter& out) const {
        std::array<uint16_t, 16> ranges{};
        // The first byte of a range takes the top bit: byte 97 sets bit 14 of range 6.
        for (size_t byte = 0; byte < inUse_.size(); ++byte) ranges[byte / 16] |= inUse_[byte] << (15 - byte % 16);
        for (const uint16_t range : ranges) out.put(range != 0, 1);
        for (const uint16_t range : ranges) {
            if (range != 0) out.put(range, 16);
        }
    }

    void writeSelectors(MsbBitWriter& out) const {
        out.put(tableCount_, 3);
        // A block of 900000 bytes has at most 900001 symbols, hence 18001 selectors, which fit in
        // 15 bits.
        out.put(selectors_.size(), 15);
        MoveToFrontList list = makeSelectorList();
        for (const uint8_t selector : selectors_) {
            const unsigned position = list.find(selector);
            list.promote(position);
            // The position is written as that many ones and a zero: position 2 gives 110.
            out.put(((1U << position) - 1) << 1, position + 1);
        }
    }

    void writeCodeLengths(size_t table, MsbBitWriter& out) const {
        // The starting value is the length of symbol 0 itself, so that symbol needs no steps, just
        // the closing zero bit.
        unsigned current = lengths_[table][0];
        out.put(current, 5);
        for (const unsigned length : std::span(lengths_[table]).first(alphabetSize_)) {
            // Each length is coded as steps from the one before: going from 4 to 6 writes 10, 10,
            // 0.
            for (; current < length; ++current) out.put(0b10, 2);
            for (; current > length; --current) out.put(0b11, 2);
            out.put(0, 1);
        }
    }

    void writeSymbols(MsbBitWriter& out) const {
        // Left unset on purpose of size: only entries within the alphabet of a used table are
        // filled and read.
        std::array<std::array<uint32_t, kMaxSymbols>, kMaxTables> codes;
        for (size_t table = 0; table < tableCount_; ++table) {
            assignCodes({lengths_[table].data(), alphabetSize_}, codes[table]);
        }
        for (size_t index = 0; index < selectors_.size(); ++index) {
            const size_t table = selectors_[index];
            for (const uint16_t symbol : group(index)) out.put(codes[table][symbol], lengths_[table][symbol]);
        }
    }

    std::array<bool, 256> inUse_{};
    size_t alphabetSize_ = 0;
    std::vector<uint16_t> symbols_;
    size_t tableCount_ = kMinTables;
    std::array<std::array<uint8_t, kMaxSymbols>, kMaxTables> lengths_{};
    std::vector<uint8_t> selectors_;
};

}  // namespace

void compressBlock(MutableByteView block, uint32_t blockCrc, MsbBitWriter& out) {
    // Sorting comes first because it yields the origin and leaves in `block` the transformed bytes
    // that BlockCoder needs.
    const uint32_t origin = sortBlockRotations(block);
    out.putMagic(kBlockMagic);
    out.put(blockCrc, 32);
    out.put(0, 1);  // not randomised
    out.put(origin, 24);
    BlockCoder(block).write(out);
}

}  // namespace vantrel::bzip2
