/*
 * Decodes one bzip2 block from input cut at any bit into the bytes that the inverse transform
 * works on. After start, read goes through the fields in the order of the Field enum. Each field's
 * reader returns false both when input runs out and on a fault, and the error code tells these
 * apart. What has been read so far stays in members, so the next call with more input goes on at
 * the same place. The tables, selectors and move-to-front list built by the earlier fields all
 * come together in readSymbols.
 */
#include "compress/bzip2/block_reader.h"

#include <algorithm>

namespace vantrel::bzip2 {
namespace {

// Short runs are stored with one wide write, which may pass the end of the block by this much.
constexpr size_t kShortRun = 16;

}  // namespace

// The lengths need not make a whole code. Where they ask for more codes than there is room for, codes are dealt out in
// canonical order until the room is used up, and the symbols left over can never be read. Encoders do write such
// tables where no group uses them, and other decoders read past them.
void BlockReader::DecodeTable::build(ByteView lengths) {
    // Lengths must lie between 1 and 20, which readCodeLengths has checked before it calls this.
    std::array<uint16_t, kMaxCodeLength + 1> counts{};
    for (const uint8_t length : lengths) ++counts[length];
    firstCode[1] = firstIndex[1] = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        // Codes are held at the top of 20 bits, so codes of different lengths compare as plain
        // numbers. Lengths 1, 2, 2 give first codes 0 for length 1 and 524288 for length 2, and
        // end at 1048576, which is the whole range.
        firstCode[length + 1] = firstCode[length] + (uint32_t{counts[length]} << (kMaxCodeLength - length));
        firstIndex[length + 1] = firstIndex[length] + counts[length];
    }

    auto nextIndex = firstIndex;
    // A counting sort by length and, within a length, by symbol number, which is the canonical
    // order of the codes.
    for (uint16_t symbol = 0; symbol < lengths.size(); ++symbol) sortedSymbols[nextIndex[lengths[symbol]]++] = symbol;
    auto next = lookup.begin();
    for (const uint16_t symbol : std::span(sortedSymbols).first(firstIndex[kLookupBits + 1])) {
        // A code of 3 bits fills the 128 entries that begin with it. The minimum stops the filling
        // at the end of the table when the lengths ask for too much.
        const size_t width = std::min<size_t>(lookup.end() - next, 1U << (kLookupBits - lengths[symbol]));
        next = std::fill_n(next, width, Entry{symbol, lengths[symbol]});
    }
    // Length 0 sends decode on to the search by length.
    std::fill(next, lookup.end(), Entry{});
}

inline BlockReader::DecodeTable::Entry BlockReader::DecodeTable::decode(uint32_t input) const {
    if (const Entry entry = lookup[input >> (kMaxCodeLength - kLookupBits)]; entry.length != 0) return entry;
    // Input that gets here lies at or above the first 11-bit code, and each failed test proves the
    // same for the next length, so the subtraction below cannot wrap.
    for (uint16_t length = kLookupBits + 1; length <= kMaxCodeLength; ++length) {
        if (input < firstCode[length + 1]) {
            return {sortedSymbols[firstIndex[length] + ((input - firstCode[length]) >> (kMaxCodeLength - length))],
                    length};
        }
    }
    // One more than the longest length, which readSymbols takes as a fault.
    return {0, kMaxCodeLength + 1};
}

void BlockReader::start(size_t capacity) {
    field_ = Field::Crc;
    capacity_ = capacity;
    block_.bytes.clear();
    // The spare bytes take the wide write that readSymbols may make right at the end of the block.
    block_.bytes.extend(capacity + kShortRun);
    bytesInUse_.clear();
    selectors_.clear();
    // The list ranks tables until the selectors are read, then bytes.
    list_ = makeSelectorList();
    tablesRead_ = 0;
    progress_ = {};
}

bool BlockReader::read(MsbBitReader& bits) {
    while (field_ != Field::None) {
        if (!readField(bits)) return false;
        // Moves on only after a field is complete, so a field cut short is entered again. This
        // relies on the enum being in stream order.
        field_ = static_cast<Field>(static_cast<int>(field_) + 1);
    }
    return true;
}

bool BlockReader::readField(MsbBitReader& bits) {
    switch (field_) {
        case Field::Crc:
            if (!bits.has(32)) return false;
            block_.crc = bits.take(32);
            return true;
        case Field::Origin: return readOrigin(bits);
        case Field::RangeMap:
            if (!bits.has(16)) return false;
            rangesLeft_ = static_cast<uint16_t>(bits.take(16));
            return true;
        case Field::ByteMap: return readByteMap(bits);
        case Field::Counts: return readCounts(bits);
        case Field::Selectors: return readSelectors(bits);
        case Field::CodeLengths: return readCodeLengths(bits);
        default: return readSymbols(bits);
    }
}

bool BlockReader::readOrigin(MsbBitReader& bits) {
    // Both values are asked for at once, so that a break in the input cannot fall between them.
    if (!bits.has(25)) return false;
    block_.randomised = bits.take(1) != 0;
    block_.origin = bits.take(24);
    // A rough bound, as the size of the block is not known yet. readSymbols makes the exact check
    // at the end mark.
    return block_.origin <= capacity_ + 10 || fail(Error::OriginTooLarge);
}

bool BlockReader::readByteMap(MsbBitReader& bits) {
    while (rangesLeft_ != 0) {
        if (!bits.has(16)) return false;
        const int range = std::countl_zero(rangesLeft_);
        // The range is struck off only once its 16 bits are there, so a call that resumes finds it
        // still set. The highest bit stands for bytes 0 to 15.
        rangesLeft_ ^= 0x8000 >> range;
        for (int i = 0; i < 16; ++i) {
            if (bits.take(1) != 0) bytesInUse_.appendChar(static_cast<uint8_t>(16 * range + i));
        }
    }
    return !bytesInUse_.empty() || fail(Error::NoBytesInUse);
}

bool BlockReader::readCounts(MsbBitReader& bits) {
    if (!bits.has(18)) return false;
    tableCount_ = bits.take(3);
    selectorCount_ = bits.take(15);
    if (tableCount_ < kMinTables || tableCount_ > kMaxTables) return fail(Error::TableCount);
    return selectorCount_ > 0 || fail(Error::NoSelectors);
}

// Some encoders write more selectors than the block has groups; those are never used.
bool BlockReader::readSelectors(MsbBitReader& bits) {
    while (selectors_.size() < selectorCount_) {
        if (!bits.has(8)) return false;
        // Counts the ones before the first zero: 110 means position 2 and takes 3 bits. A valid
        // position is at most 5, so 8 bits are always enough to decide.
        const unsigned position = std::countl_one(static_cast<uint8_t>(bits.peek(8)));
        if (position >= tableCount_) return fail(Error::Selector);
        bits.drop(position + 1);
        selectors_.push_back(list_.promote(position));
    }
    // Done here, once per block, because readSymbols may be entered many times and must find the
    // list as it left it.
    list_ = MoveToFrontList(bytesInUse_);
    return true;
}

bool BlockReader::readCodeLengths(MsbBitReader& bits) {
    while (tablesRead_ < tableCount_) {
        // Enough for the longest pass: 5 bits of starting length and a step of 2.
        if (!bits.has(7)) return false;
        if (!currentLength_) currentLength_ = bits.take(5);
        // Checked again after every step, so a length that leaves the range is caught before it
        // can be stored or index a table.
        if (*currentLength_ < 1 || *currentLength_ > kMaxCodeLength) return fail(Error::CodeLength);
        if (bits.take(1) != 0) {
            *currentLength_ += bits.take(1) == 0 ? 1 : -1;
            continue;
        }
        // `currentLength_` is kept, as the next symbol's length is given by steps from this one.
        lengths_.appendChar(static_cast<uint8_t>(*currentLength_));
        // The two extra symbols are the second run digit and the end mark, since the front byte
        // has no symbol of its own.
        if (lengths_.size() == bytesInUse_.size() + 2) {
            tables_[tablesRead_++].build(lengths_);
            lengths_.clear();
            currentLength_.reset();
        }
    }
    return true;
}

// At least 80 bits follow every block, so waiting for 20 before each symbol never stalls a whole stream.
bool BlockReader::readSymbols(MsbBitReader& source) {
    // Works on copies of the reader and the progress, which have to be stored back before waiting
    // for more input.
    MsbBitReader bits = source;
    auto [symbols, size, run, runWeight] = progress_;
    uint8_t* const out = block_.bytes.data();
    const size_t capacity = capacity_;
    const size_t endOfBlock = bytesInUse_.size() + 1;
    const DecodeTable* table = nullptr;
    // Makes the first pass look up its table, also when resuming inside a group: at symbol 130,
    // group 2 is found again and ends at 150.
    size_t groupEnd = symbols;

    for (; bits.has(kMaxCodeLength); ++symbols) {
        if (symbols == groupEnd) {
            const size_t group = symbols / kGroupSize;
            if (group == selectors_.size()) return fail(Error::TooFewSelectors);
            table = &tables_[selectors_[group]];
            groupEnd = (group + 1) * kGroupSize;
        }
        const auto [symbol, length] = table->decode(bits.peek(kMaxCodeLength));
        if (length > kMaxCodeLength) return fail(Error::CodeTooLong);
        bits.drop(length);
        if (symbol <= kRunB) {
            // Symbol 0 adds the weight and symbol 1 twice the weight, so 0 and then 1 give 1 + 4 =
            // 5.
            run += runWeight << symbol;
            runWeight *= 2;
            // Stopping here also keeps the doubling weight from overflowing, however many run
            // symbols follow.
            if (run > capacity - size) return fail(Error::RunPastCapacity);
            continue;
        }
        // Written even when there is no run, as later bytes overwrite what is not counted in
        // `size`.
        std::memset(out + size, list_.front(), kShortRun);
        if (run > kShortRun) std::memset(out + size, list_.front(), run);
        size += std::exchange(run, 0);
        runWeight = 1;
        if (symbol == endOfBlock) {
            source = bits;
            block_.bytes.truncate(size);
            // The origin must index a byte of the block, so an empty block fails as well.
            return block_.origin < size || fail(Error::OriginPastBlock);
        }
        if (size == capacity) return fail(Error::BytePastCapacity);
        // Position 0 is coded by runs, so symbol 2 means position 1. The byte moves to the front,
        // where a following run repeats it.
        out[size++] = list_.promote(symbol - 1U);
    }
    // The reader has by now taken in the whole piece, so its leftover bits must be kept for the
    // next call.
    source = bits;
    progress_ = {symbols, size, run, runWeight};
    return false;
}

// Returns false so that a check can record its error and leave in one expression.
bool BlockReader::fail(Error error) {
    error_ = error;
    return false;
}

}  // namespace vantrel::bzip2
