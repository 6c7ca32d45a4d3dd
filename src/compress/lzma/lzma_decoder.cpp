/*
 * Decodes an LZMA stream in pieces, so that neither input nor output has to be in memory whole.
 * After the property bytes, run loops: refill tops up the input, slideWindow drops old output,
 * decodePiece appends symbols to the window, and the new part of the window is written out.
 * RangeDecoder does no bounds checks of its own and relies on the margins that refill and
 * decodePiece keep. Window indexes are relative, and windowStart_ turns them into positions in the
 * output.
 */
#include "compress/bit_io.h"
#include "compress/lzma/lzma.h"
#include "compress/lzma/lzma_model.h"
#include "compress/matches.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

using namespace lzma;

constexpr size_t kPieceSize = 64 * 1024;
constexpr uint32_t kMinDictionarySize = 4096;
// No symbol takes more than 20 bytes of input.
constexpr size_t kMaxSymbolBytes = 32;

// The values are logged as "LzmaError".
enum class Result { Success = 0, BadData = 1, ReadFailed = 8, WriteFailed = 9 };

// Reads without looking at the end of its input; the caller keeps a symbol's worth of bytes ahead.
struct RangeDecoder {
    void normalise() {
        if (range >= kRangeTop) return;
        range <<= 8;
        code = code << 8 | *next++;
    }

    unsigned bit(Probability& probability) {
        // The range is split in proportion to the probability, and a code below the bound means 0.
        // The mask replaces a branch: with range 1000 and bound 400, code 650 gives 1 and leaves
        // code 250 and range 600, while code 100 gives 0 and range 400. The subtraction may wrap,
        // which unsigned arithmetic undoes in the sum.
        const uint32_t bound = (range >> kProbabilityBits) * probability.value;
        const unsigned result = code >= bound;
        const uint32_t mask = 0 - result;
        code -= bound & mask;
        range = bound + ((range - 2 * bound) & mask);
        probability.learn(result);
        normalise();
        return result;
    }

    uint32_t tree(Probability* nodes, unsigned bits) {
        // The leading 1 makes each prefix a distinct node. The bits 1, 0, 1 visit nodes 1, 3 and 6
        // and end at 13, and taking off 8 leaves 5.
        uint32_t node = 1;
        for (unsigned i = 0; i < bits; ++i) node = node << 1 | bit(nodes[node]);
        return node - (1U << bits);
    }

    // These values arrive lowest bit first: the bits 1, 1, 0 make 6 in the tree and 3 once
    // reversed.
    uint32_t reversedTree(Probability* nodes, unsigned bits) { return reverseBits(tree(nodes, bits), bits); }

    uint32_t plainBits(unsigned count) {
        uint32_t value = 0;
        for (; count > 0; --count) {
            range >>= 1;
            const bool isSet = code >= range;
            code -= isSet ? range : 0;
            value = value << 1 | isSet;
            normalise();
        }
        return value;
    }

    uint8_t literalAfterMatch(Probability* table, unsigned matchByte) {
        unsigned node = 1;
        // `agreeing` selects the extra trees, and drops to 0 with the first bit that differs.
        for (unsigned agreeing = 0x100; node < 0x100;) {
            matchByte <<= 1;
            const unsigned expected = matchByte & agreeing;
            // While the bits agree, the match byte's next bit picks one of two extra trees. If
            // that bit is 1, the first index is 0x100 + 0x100 + 1; should a 0 be decoded, agreeing
            // becomes 0 and the next index is plain node 2.
            const unsigned result = bit(table[agreeing + expected + node]);
            node = node << 1 | result;
            agreeing &= ~(expected ^ result << 8);
        }
        return static_cast<uint8_t>(node);
    }

    uint32_t length(LengthModel& model, size_t positionState) {
        if (!bit(model.notShort)) return kMinMatch + tree(model.shortLengths[positionState].data(), model.kShortBits);
        if (!bit(model.notMiddle))
            return model.kFirstMiddle + tree(model.middleLengths[positionState].data(), model.kShortBits);
        return model.kFirstLong + tree(model.longLengths.data(), model.kLongBits);
    }

    uint32_t offset(Model& model, uint32_t length) {
        const unsigned slot = tree(model.slots[lengthClass(length)].data(), kSlotBits);
        if (slot < kFirstSlotWithFooter) return slot;
        const unsigned footerBits = footerBitsOfSlot(slot);
        if (slot < kFirstAlignedSlot) return baseOfSlot(slot) + reversedTree(model.footerTree(slot), footerBits);
        // This needs its own statement: the high bits come first in the stream, and C++ does not
        // fix the order in which the operands of a sum are evaluated.
        const uint32_t high = plainBits(footerBits - kAlignBits) << kAlignBits;
        return baseOfSlot(slot) + high + reversedTree(model.alignedBits.data(), kAlignBits);
    }

    const uint8_t* next = nullptr;
    uint32_t range = UINT32_MAX;
    uint32_t code = 0;
};

class LzmaDecoder {
public:
    LzmaDecoder(uint8_t properties, uint32_t dictionarySize, std::optional<uint64_t> size)
        : model_(properties), dictionarySize_(std::max(dictionarySize, kMinDictionarySize)), size_(size) {}

    Result run(_vnDataSource& source, _vnOutput& output, LogBase& log) {
        if (!refill(source, log)) return Result::ReadFailed;
        // The stream opens with a zero byte, followed by the first four bytes of code, highest
        // first.
        if (inputSize_ < 5 || input_[0] != 0) return Result::BadData;
        coder_.code = loadBe32(&input_[1]);
        coder_.next += 5;
        while (!ended_) {
            if (!refill(source, log)) return Result::ReadFailed;
            slideWindow();
            const size_t written = window_.size();
            const bool valid = decodePiece();
            // The bytes decoded ahead of a fault are still written before the fault is reported.
            if (!output.writeBytes(window_.view().subspan(written), log)) return Result::WriteFailed;
            if (!valid) return Result::BadData;
        }
        return Result::Success;
    }

private:
    bool refill(_vnDataSource& source, LogBase& log) {
        // Before the first read next is null, and nothing is unread.
        const size_t unread = coder_.next ? static_cast<size_t>(&input_[inputSize_] - coder_.next) : 0;
        if (sourceEnded_ || unread >= kMaxSymbolBytes) return true;
        copyBytes(input_.data(), {coder_.next, unread});
        const std::optional<size_t> count = source.readFully({&input_[unread], kPieceSize - unread}, log);
        inputSize_ = unread + count.value_or(0);
        // A piece that could not be filled marks the end of the source, after which no more reads
        // are made.
        sourceEnded_ = inputSize_ < kPieceSize;
        coder_.next = input_.data();
        return count.has_value();
    }

    // Drops what no match can reach, once that is enough to be worth moving the rest.
    void slideWindow() {
        // With a dictionary of 16 MiB, the window grows to 24 MiB before its last 16 MiB move to
        // the front. Small dictionaries wait for at least 64 KiB of excess.
        if (window_.size() < dictionarySize_ + std::max(dictionarySize_ / 2, kPieceSize)) return;
        const size_t excess = window_.size() - dictionarySize_;
        window_.removeChunk(0, excess);
        windowStart_ += excess;
    }

    // Decodes until a piece of output is ready, the input runs low or the stream ends. False if the data is at fault.
    [[gnu::flatten]] bool decodePiece() {
        size_t at = window_.size();
        const size_t pieceEnd = at + kPieceSize;
        // The end is relative to the window, like at. Without a known size it is too far away to
        // be reached.
        const uint64_t streamEnd = size_.value_or(UINT64_MAX) - windowStart_;
        // The last symbol may start just before pieceEnd, so there has to be room for a longest
        // match and for what copyMatch writes beyond it. The truncation below removes the surplus.
        window_.extend(kPieceSize + kMaxMatch + kMatchOverwrite);
        uint8_t* const window = window_.data();
        const uint8_t* const inputEnd = &input_[inputSize_];
        // While the source has more, decoding stops once fewer than 32 bytes are unread, which is
        // just when refill acts. At the end of the source the remaining bytes may be used up.
        const uint8_t* const lastStart = sourceEnded_ ? inputEnd : inputEnd - kMaxSymbolBytes;
        RangeDecoder coder = coder_;

        bool valid = true;
        while (valid && at < pieceEnd && coder.next <= lastStart) {
            // If the size is reached but code is not 0, an end marker may still follow. Any other
            // symbol then fails the length check below, as no room is left.
            if (at == streamEnd && coder.code == 0) {
                ended_ = true;
                break;
            }
            const uint32_t length = decodeSymbol(coder, window, at);
            valid = coder.next <= inputEnd;
            // This must precede the distance check, which would reject the marker's offset.
            if (length > 0 && recent_[0] == kEndMarker) {
                ended_ = true;
                valid = valid && coder.code == 0 && (!size_ || at == streamEnd);
                break;
            }
            // Offsets are stored less 1, so at position 10 the largest allowed is 9, which reaches
            // the window's first byte. A refused literal is already in the window, but at has not
            // moved past it, so the truncation drops it.
            valid = valid && std::max(length, 1U) <= streamEnd - at &&
                    (length == 0 || recent_[0] < std::min(at, dictionarySize_));
            if (!valid) break;
            if (length > 0) copyMatch(window + at, recent_[0] + size_t{1}, length);
            at += std::max(length, 1U);
        }
        coder_ = coder;
        window_.truncate(at);
        return valid;
    }

    // Stores a literal and returns 0, or returns the length of a match at the most recent offset.
    uint32_t decodeSymbol(RangeDecoder& coder, uint8_t* window, size_t at) {
        // The model's contexts follow the position in the whole output, which must not change when
        // the window slides.
        const uint64_t position = windowStart_ + at;
        const size_t positionState = model_.positionState(position);
        const size_t state = history_.index();
        if (!coder.bit(model_.isMatch[state][positionState])) {
            Probability* const table = model_.literalTable(position, at > 0 ? window[at - 1] : 0);
            // After a match, the byte at the latest offset is the prediction. The loop checked
            // that offset when it accepted the match, so the index lies within the window.
            window[at] = history_.lastWasLiteral() ? static_cast<uint8_t>(coder.tree(table, 8))
                                                   : coder.literalAfterMatch(table, window[at - recent_[0] - 1]);
            history_ = history_.afterLiteral();
            return 0;
        }
        if (!coder.bit(model_.isRepeat[state])) {
            const uint32_t length = coder.length(model_.matchLengths, positionState);
            // The length has to be decoded first, because it selects the model for the offset's
            // slot.
            recent_.push(coder.offset(model_, length));
            history_ = history_.afterMatch();
            return length;
        }
        size_t index = 0;
        while (index < model_.isOlderRepeat.size() && coder.bit(model_.isOlderRepeat[index][state])) ++index;
        // A short repeat is a single byte at the latest offset and has no coded length.
        if (index == 0 && !coder.bit(model_.isLongRepeat[state][positionState])) {
            history_ = history_.afterShortRepeat();
            return 1;
        }
        // Moving the chosen offset to the front lets the caller find it in recent_[0] for all
        // kinds of match.
        recent_.promote(index);
        history_ = history_.afterRepeat();
        return coder.length(model_.repeatLengths, positionState);
    }

    Model model_;
    History history_;
    RecentOffsets recent_{};
    RangeDecoder coder_;
    const size_t dictionarySize_;
    const std::optional<uint64_t> size_;
    bool ended_ = false;

    // refill stores at most kPieceSize bytes. A symbol that starts at the very end of the input
    // runs into the spare bytes behind them, and decodePiece then sees that next has passed the
    // end.
    DataBuffer input_{kPieceSize + kMaxSymbolBytes};
    size_t inputSize_ = 0;
    bool sourceEnded_ = false;
    DataBuffer window_;
    uint64_t windowStart_ = 0;  // the position in the output of the window's first byte
};

}  // namespace

bool lzmaDecompressToOutput(_vnDataSource& source, _vnOutput& output, std::optional<uint64_t> uncompressedSize,
                            LogBase& log) {
    std::array<uint8_t, 5> properties{};
    // An empty result differs from 5 too, so this catches a failed read as well as a short one.
    if (source.readFully(properties, log) != properties.size())
        return log.fail("Failed to read LZMA properties bytes.");
    if (properties[0] >= Model::kPropertiesLimit) return log.fail("Failed to allocate for LZMA decoding.");

    const Result result =
        LzmaDecoder(properties[0], loadLe32(&properties[1]), uncompressedSize).run(source, output, log);
    if (result == Result::Success) return true;
    // An abort is reported as such, in place of a numbered error.
    if (log.abortRequested()) return log.fail("Aborted by application callback.");
    log.LogDataLong("LzmaError", static_cast<int>(result));
    return false;
}

}  // namespace vantrel
