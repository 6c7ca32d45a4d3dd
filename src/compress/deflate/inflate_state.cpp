#include "compress/deflate/inflate_state.h"

#include <algorithm>
#include <cstring>

#include "compress/matches.h"
#include "core/checksums.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

using namespace deflate;

constexpr size_t kDeflate64Window = 65536;
constexpr size_t kDeflate64MaxMatch = 65538;

// The window slides once it holds this much. Behind it is room for a few literals, one match and a wide copy's excess.
constexpr size_t kWindowLimit = 256 * 1024;
constexpr size_t kWindowSlack = kDeflate64MaxMatch + 64;
// Room asked of an output at a time; it grows with what was decoded.
constexpr size_t kLentRoom = 256 * 1024;

// A length code with its extra bits, or a distance code with its own.
constexpr unsigned kMaxSymbolBits = 31;
// One round of the fast loop refills at most twice, taking 7 bytes each time, and a refill reads 8.
constexpr size_t kFastInputMargin = 32;
// The extra bits of a standard length, at most.
constexpr unsigned kMaxLengthExtraBits = 5;

}  // namespace

InflateState::InflateState(DeflateFormat format) : format_(format) {
    reset();
}

void InflateState::reset() {
    state_ = format_ == DeflateFormat::Zlib ? State::ZlibHeader : State::BlockHeader;
    bits_ = {};
    mayEndHere_ = true;
    computedAdler_ = 1;
    unusedBytes_ = position_ = written_ = 0;
    base_ = nullptr;
}

bool InflateState::write(ByteView input, _vnOutput& output, LogBase& log) {
    if (finished()) {
        unusedBytes_ = input.size();
        return true;
    }
    if (!startOutput(output)) {
        fail(Error::Write);
        return logFailure(log);
    }
    bits_.setInput(input);
    while (step()) {
        if (position_ >= limit_ && !makeRoom(output, log)) fail(Error::Write);
    }
    const bool flushed = flush(output, log);
    if (state_ == State::Failed) return logFailure(log);
    if (!flushed) {
        fail(Error::Write);
        return log.fail("Failed to flush to output.");
    }
    if (finished()) {
        // A step waits only for bits that it needs, so whole bytes still held all come from this piece.
        unusedBytes_ = bits_.bitsHeld() / 8 + bits_.bytesLeft();
        if (format_ == DeflateFormat::Zlib && computedAdler_ != receivedAdler_) {
            return log.fail("Computed and received Adler checksums do NOT match.");
        }
    }
    return true;
}

bool InflateState::finish(_vnOutput& /*output*/, LogBase& log) {
    if (state_ == State::Failed) return logFailure(log);
    if (finished()) return format_ != DeflateFormat::Zlib || computedAdler_ == receivedAdler_;
    return (mayEndHere_ && bits_.bitsHeld() == 0) || log.fail("The deflate data is cut short.");
}

void InflateState::logReadFailure(bool /*firstRead*/, LogBase& log) const {
    log.LogError("Data source read failed.");
}

bool InflateState::step() {
    switch (state_) {
        case State::ZlibHeader: return readZlibHeader();
        case State::BlockHeader: return readBlockHeader();
        case State::StoredLength: return readStoredLength();
        case State::StoredBytes: return copyStoredBytes();
        case State::DynamicHeader: return readDynamicHeader();
        case State::PrecodeLengths: return readPrecodeLengths();
        case State::CodeLengths: return readCodeLengths();
        case State::LiteralOrLength:
            return bits_.bytesLeft() >= kFastInputMargin ? decodeFast() : readLiteralOrLength();
        case State::Distance: return readDistance();
        case State::AdlerTrailer: return readAdlerTrailer();
        case State::Finished:
        case State::Failed: break;
    }
    return false;
}

bool InflateState::readZlibHeader() {
    if (!bits_.has(16)) return false;
    constexpr uint32_t kPresetDictionary = 0x20;
    const uint32_t method = bits_.take(4);
    const uint32_t windowLog = bits_.take(4);
    const uint32_t flags = bits_.take(8);
    zlibHeader_ = windowLog << 12 | method << 8 | flags;
    if (method != 8 || windowLog > 7 || (flags & kPresetDictionary) != 0 || zlibHeader_ % 31 != 0) {
        return fail(Error::ZlibHeader);
    }
    mayEndHere_ = false;
    state_ = State::BlockHeader;
    return true;
}

bool InflateState::readBlockHeader() {
    if (!bits_.has(3)) return false;
    mayEndHere_ = false;
    finalBlock_ = bits_.take(1) != 0;
    switch (bits_.take(2)) {
        case kStoredBlock:
            bits_.alignToByte();
            state_ = State::StoredLength;
            return true;
        case kFixedBlock:
            tables_ = &BlockTables::fixed(format_);
            state_ = State::LiteralOrLength;
            return true;
        case kDynamicBlock: state_ = State::DynamicHeader; return true;
        default: return fail(Error::BlockType);
    }
}

bool InflateState::readStoredLength() {
    if (!bits_.has(32)) return false;
    pendingLength_ = bits_.take(16);
    if ((pendingLength_ ^ bits_.take(16)) != 0xFFFF) return fail(Error::StoredLength);
    mayEndHere_ = pendingLength_ == 0 && format_ != DeflateFormat::Zlib;
    state_ = State::StoredBytes;
    return true;
}

bool InflateState::copyStoredBytes() {
    for (; pendingLength_ > 0 && bits_.bitsHeld() > 0; --pendingLength_) {
        base_[position_++] = static_cast<uint8_t>(bits_.take(8));
    }
    const ByteView bytes = bits_.takeBytes(std::min<size_t>(pendingLength_, bits_.bytesLeft()));
    std::copy(bytes.begin(), bytes.end(), base_ + position_);
    position_ += bytes.size();
    pendingLength_ -= static_cast<uint32_t>(bytes.size());
    return pendingLength_ == 0 ? endBlock() : !bytes.empty();
}

bool InflateState::readDynamicHeader() {
    if (!bits_.has(14)) return false;
    literalCount_ = bits_.take(5) + kFirstLengthSymbol;
    distanceCount_ = bits_.take(5) + 1;
    precodeCount_ = bits_.take(4) + 4;
    std::fill_n(lengths_.begin(), kPrecodeSymbols, 0);
    lengthsRead_ = 0;
    state_ = State::PrecodeLengths;
    return true;
}

bool InflateState::readPrecodeLengths() {
    while (lengthsRead_ < precodeCount_) {
        if (!bits_.has(3)) return false;
        lengths_[kPrecodeOrder[lengthsRead_++]] = static_cast<uint8_t>(bits_.take(3));
    }
    if (!precode_.build({lengths_.data(), kPrecodeSymbols})) return fail(Error::CodeLengths);
    lengthsRead_ = 0;
    state_ = State::CodeLengths;
    return true;
}

bool InflateState::readCodeLengths() {
    const size_t total = literalCount_ + distanceCount_;
    while (lengthsRead_ < total) {
        bits_.has(kMaxPrecodeLength);
        const HuffEntry entry = precode_.symbols.root(bits_.peek());
        const uint32_t symbol = entry.base();
        const SymbolRange repeat =
            symbol >= kRepeatPrevious ? kRepeatRanges[symbol - kRepeatPrevious] : SymbolRange{1, 0};
        if (!bits_.has(entry.totalBits() + repeat.extraBits)) return false;
        bits_.drop(entry.totalBits());
        const size_t count = repeat.base + bits_.take(repeat.extraBits);
        if (entry.is(HuffEntry::kInvalid) || count > total - lengthsRead_) return fail(Error::CodeLengths);
        auto length = static_cast<uint8_t>(symbol < kRepeatPrevious ? symbol : 0);
        if (symbol == kRepeatPrevious && lengthsRead_ > 0) {
            length = lengths_[lengthsRead_ - 1];
        }
        std::fill_n(&lengths_[lengthsRead_], count, length);
        lengthsRead_ += count;
    }
    if (!dynamicTables_.build({lengths_.data(), literalCount_}, {&lengths_[literalCount_], distanceCount_}, format_)) {
        return fail(Error::CodeLengths);
    }
    tables_ = &dynamicTables_;
    state_ = State::LiteralOrLength;
    return true;
}

bool InflateState::readLiteralOrLength() {
    bits_.has(kMaxSymbolBits);
    const HuffEntry entry = tables_->literals.lookup(bits_.peek());
    if (entry.totalBits() > bits_.bitsHeld()) return false;
    if (entry.is(HuffEntry::kInvalid)) return fail(Error::LiteralCode);
    const uint32_t value = entry.value(bits_.peek());
    bits_.drop(entry.totalBits());
    if (entry.is(HuffEntry::kBlockEnd)) return endBlock();
    if (entry.is(HuffEntry::kLiteral)) {
        base_[position_++] = static_cast<uint8_t>(value);
    } else {
        pendingLength_ = value;
        state_ = State::Distance;
    }
    return true;
}

bool InflateState::readDistance() {
    bits_.has(kMaxSymbolBits);
    const HuffEntry entry = tables_->distances.lookup(bits_.peek());
    if (entry.totalBits() > bits_.bitsHeld()) return false;
    const uint32_t distance = entry.value(bits_.peek());
    if (entry.is(HuffEntry::kInvalid) || distance > position_) return fail(Error::Distance);
    bits_.drop(entry.totalBits());
    copyMatch(base_ + position_, distance, pendingLength_);
    position_ += pendingLength_;
    state_ = State::LiteralOrLength;
    return true;
}

// The loop that does nearly all the work, while there is ample input and room. It keeps the bit reader in registers,
// looks each symbol up before the previous one is stored, and leaves ends of blocks and errors to the careful steps.
bool InflateState::decodeFast() {
    const auto& literals = tables_->literals;
    const auto& distances = tables_->distances;
    uint8_t* const window = base_;
    uint8_t* const outLimit = base_ + limit_;
    uint8_t* out = base_ + position_;
    const uint8_t* const inLimit = bits_.end() - kFastInputMargin;
    const uint8_t* next = bits_.nextByte();
    uint64_t bits = bits_.peek();
    unsigned held = static_cast<unsigned>(bits_.bitsHeld());

    // Tops up to at least 56 bits with one load; bits above those held may already be set, from the same input.
    const auto refill = [&] {
        bits |= loadLe64(next) << held;
        next += (63 - held) >> 3;
        held |= 56;
    };
    const auto drop = [&](HuffEntry used) {
        bits >>= used.totalBits();
        held -= used.totalBits();
    };

    refill();
    HuffEntry entry = literals.root(bits);
    while (out < outLimit && next < inLimit) {
        // A refill loads 64 bits of input, of which it counts at least 56: bits beyond those held are input too. Three
        // literals of at most 15 bits fit, and so do a length, its distance and the next lookup, when the length
        // comes first.
        refill();
        if (entry.is(HuffEntry::kLiteral)) {
            *out++ = static_cast<uint8_t>(entry.base());
            drop(entry);
            entry = literals.root(bits);
            if (entry.is(HuffEntry::kLiteral)) {
                *out++ = static_cast<uint8_t>(entry.base());
                drop(entry);
                entry = literals.root(bits);
                if (entry.is(HuffEntry::kLiteral)) {
                    *out++ = static_cast<uint8_t>(entry.base());
                    drop(entry);
                    entry = literals.root(bits);
                }
            }
            continue;
        }
        if (entry.is(HuffEntry::kSubtable | HuffEntry::kBlockEnd | HuffEntry::kInvalid)) [[unlikely]] {
            entry = literals.follow(entry, bits);
            if (entry.is(HuffEntry::kLiteral)) {
                *out++ = static_cast<uint8_t>(entry.base());
                drop(entry);
                entry = literals.root(bits);
                continue;
            }
            if (entry.is(HuffEntry::kBlockEnd | HuffEntry::kInvalid)) break;
        }
        const uint32_t length = entry.value(bits);
        drop(entry);
        // Only the longest lengths of Deflate64, with 16 extra bits, leave too little for the rest.
        if (entry.totalBits() > kMaxCodeLength + kMaxLengthExtraBits) [[unlikely]] {
            refill();
        }

        const HuffEntry distanceEntry = distances.lookup(bits);
        const uint32_t distance = distanceEntry.value(bits);
        // An invalid entry has the value 0, which wraps around here.
        if (size_t{distance} - 1 >= static_cast<size_t>(out - window)) [[unlikely]] {
            fail(Error::Distance);
            break;
        }
        drop(distanceEntry);
        entry = literals.root(bits);
        copyMatch(out, distance, length);
        out += length;
    }

    bits_.resumeAfterFastRefills(bits, held, next);
    position_ = static_cast<size_t>(out - window);
    return state_ != State::Failed && readLiteralOrLength();
}

bool InflateState::endBlock() {
    if (!finalBlock_) {
        state_ = State::BlockHeader;
        return true;
    }
    bits_.alignToByte();
    state_ = format_ == DeflateFormat::Zlib ? State::AdlerTrailer : State::Finished;
    return true;
}

bool InflateState::readAdlerTrailer() {
    if (!bits_.has(32)) return false;
    receivedAdler_ = __builtin_bswap32(bits_.take(32));
    state_ = State::Finished;
    return true;
}

bool InflateState::fail(Error error) {
    state_ = State::Failed;
    error_ = error;
    return false;
}

// Chooses, at the start of each call, where the decoded bytes go. A stream starts in a window of our own, so that a
// short one leaves its output no larger than it needs. Once the window is full and written, an output that is ours
// alone may lend room right behind it, where its last bytes, those of the window, are the history.
bool InflateState::startOutput(_vnOutput& output) {
    if (base_ == nullptr) inLentRoom_ = false;
    // Everything decoded was written by the previous call, so the room begins right behind it.
    if (inLentRoom_) return borrowRoom(output, kLentRoom);
    if (!window_) window_ = std::make_unique_for_overwrite<uint8_t[]>(kWindowLimit + kWindowSlack);
    base_ = window_.get();
    limit_ = kWindowLimit;
    return true;
}

bool InflateState::makeRoom(_vnOutput& output, LogBase& log) {
    if (!flush(output, log)) return false;
    // Room for as much again as was decoded, so that the output grows as it would by writes.
    const size_t wanted = std::max(position_, kLentRoom);
    if (inLentRoom_) return borrowRoom(output, wanted);
    if (ownsOutput_ && borrowRoom(output, wanted)) {
        inLentRoom_ = true;
        window_.reset();
    } else {
        slideWindow();
    }
    return true;
}

bool InflateState::borrowRoom(_vnOutput& output, size_t wanted) {
    const MutableByteView room = output.lendRoom(wanted + kWindowSlack);
    if (room.size() <= kWindowSlack) return false;
    base_ = room.data() - position_;
    limit_ = position_ + room.size() - kWindowSlack;
    return true;
}

bool InflateState::flush(_vnOutput& output, LogBase& log) {
    const ByteView fresh(base_ + written_, position_ - written_);
    written_ = position_;
    if (format_ == DeflateFormat::Zlib) {
        computedAdler_ = adler32Update(computedAdler_, fresh);
    }
    if (fresh.empty()) return true;
    return inLentRoom_ ? output.commitLent(fresh.size(), log) : output.writeBytes(fresh, log);
}

void InflateState::slideWindow() {
    const size_t history = format_ == DeflateFormat::Deflate64 ? kDeflate64Window : kWindowSize;
    std::memcpy(window_.get(), &window_[position_ - history], history);
    position_ = written_ = history;
}

bool InflateState::logFailure(LogBase& log) const {
    if (error_ == Error::ZlibHeader) {
        log.LogHex("zlib_header", zlibHeader_);
    }
    log.LogDataLong("decodeErrNum", static_cast<int>(error_));
    return log.fail("inflate decode error.");
}

}  // namespace vantrel
