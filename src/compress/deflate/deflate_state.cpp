#include "compress/deflate/deflate_state.h"

#include <algorithm>
#include <cstring>

#include "compress/matches.h"
#include "core/checksums.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {
namespace {

using namespace deflate;

constexpr uint16_t kZlibHeader = 0x789C;
constexpr size_t kMinCompressedPacket = 64;

constexpr int32_t kHistory = kWindowSize;
constexpr int32_t kWindowCapacity = 8 * kHistory;
// With this much input ahead, no choice depends on what comes later: a chain of ever longer lazy matches, and a match.
constexpr int32_t kLookahead = 2 * kMaxMatch + 8;

constexpr unsigned kChainHashBits = 15;
constexpr unsigned kShortHashBits = 12;
constexpr int32_t kHashedBytes = 4;
constexpr int32_t kNoPosition = -kHistory;
// A match of three bytes from farther away costs more than its literals.
constexpr int32_t kMaxShortMatchDistance = 2048;

// The hash of the first three bytes is taken from the same product as that of four: the product of the word shifted
// is the product shifted.
constexpr uint32_t hashProduct(uint32_t word) {
    return hashWord(word, 32);
}
constexpr uint32_t chainHash(uint32_t product) {
    return product >> (32 - kChainHashBits);
}
constexpr uint32_t shortHash(uint32_t product) {
    return (product << 8) >> (32 - kShortHashBits);
}
static_assert(shortHash(hashProduct(0x00ABCDEF)) == hashWord(0xABCDEF00, kShortHashBits));

}  // namespace

struct DeflateState::Window {
    Window() {
        chainHeads.fill(kNoPosition);
        shortHeads.fill(kNoPosition);
    }

    // Records a position and returns the previous one whose first four bytes have the same hash.
    int32_t insert(int32_t position, uint32_t word) {
        const uint32_t product = hashProduct(word);
        int32_t& head = chainHeads[chainHash(product)];
        const int32_t previous = head;
        head = position;
        link(position) = static_cast<uint16_t>(std::min(position - previous, kHistory));
        shortHeads[shortHash(product)] = position;
        return previous;
    }
    uint16_t& link(int32_t position) { return links[static_cast<uint32_t>(position) % kWindowSize]; }

    std::array<int32_t, 1U << kChainHashBits> chainHeads;
    std::array<int32_t, 1U << kShortHashBits> shortHeads;  // the last position of each three bytes
    std::array<uint16_t, kWindowSize> links;               // the distance to the next older position of a chain
    std::array<uint8_t, kWindowCapacity + kMatchOverread> bytes;
};

DeflateState::Effort DeflateState::effortOfLevel(int level) {
    static constexpr Effort kLevels[] = {
        {Strategy::Store, 0, 0},    {Strategy::Greedy, 2, 16},   {Strategy::Greedy, 6, 24}, {Strategy::Greedy, 12, 32},
        {Strategy::Lazy, 8, 32},    {Strategy::Lazy, 20, 48},    {Strategy::Lazy, 48, 128}, {Strategy::Lazy, 128, 160},
        {Strategy::Lazy, 512, 258}, {Strategy::Lazy, 2048, 258},
    };
    return kLevels[level >= 0 && level <= 9 ? level : kDefaultDeflateLevel];
}

DeflateState::DeflateState(DeflateFormat format, int level)
    : zlib_(format == DeflateFormat::Zlib), effort_(effortOfLevel(level)), window_(std::make_unique<Window>()) {
    if (zlib_) {
        pending_.appendUint16_be(kZlibHeader);
    }
}

DeflateState::~DeflateState() = default;

bool DeflateState::write(ByteView input, _vnOutput& output, LogBase& log) {
    if (ended_ && !input.empty()) return log.fail("The deflate stream has already been ended.");
    return consume(input, output, log) && drain(output, log);
}

bool DeflateState::writeFlushed(ByteView packet, bool storeOnly, _vnOutput& output, LogBase& log) {
    if (packet.empty()) return drain(output, log);
    if (ended_) return log.fail("Zlib compression stream error (2).");
    effort_ = effortOfLevel(storeOnly || packet.size() < kMinCompressedPacket ? 0 : 3);
    if (!consume(packet, output, log)) return false;
    parse(end_);
    endBlock(false);
    block_.writeStoredBlock({}, false, pending_);
    matchFloor_ = end_;
    return drain(output, log);
}

bool DeflateState::finish(_vnOutput& output, LogBase& log) {
    if (ended_) return true;
    ended_ = true;
    parse(end_);
    endBlock(true);
    if (zlib_) {
        if (log.verbose()) {
            log.LogInfo("Adding adler checksum.");
            log.LogHex("adlerChecksum", adler_);
        }
        pending_.appendUint32_be(adler_);
    }
    return drain(output, log);
}

void DeflateState::logReadFailure(bool firstRead, LogBase& log) const {
    log.LogError(firstRead ? "Failed to read 1st chunk for deflate" : "Failed to read Nth chunk for file deflate");
}

bool DeflateState::consume(ByteView input, _vnOutput& output, LogBase& log) {
    while (!input.empty()) {
        if (end_ == kWindowCapacity) {
            slideWindow();
        }
        const ByteView piece = takeFront(input, static_cast<size_t>(kWindowCapacity - end_));
        if (zlib_) {
            adler_ = adler32Update(adler_, piece);
        }
        std::memcpy(window_->bytes.data() + end_, piece.data(), piece.size());
        end_ += static_cast<int32_t>(piece.size());
        parse(end_ - kLookahead);
        if (!drain(output, log)) return false;
    }
    return true;
}

void DeflateState::slideWindow() {
    // A multiple of the history, so that every position keeps its place among the links.
    const int32_t shift = (position_ / kHistory - 1) * kHistory;
    uint8_t* const bytes = window_->bytes.data();
    std::memmove(bytes, bytes + shift, static_cast<size_t>(end_ - shift));
    for (int32_t& head : window_->chainHeads) {
        head = std::max(head - shift, kNoPosition);
    }
    for (int32_t& head : window_->shortHeads) {
        head = std::max(head - shift, kNoPosition);
    }
    end_ -= shift;
    position_ -= shift;
    matchFloor_ = std::max(matchFloor_ - shift, 0);
}

// Codes the symbols that start before `limit`.
void DeflateState::parse(int32_t limit) {
    const bool store = effort_.strategy == Strategy::Store;
    while (position_ < limit) {
        if (store ? blockLength_ == kWindowSize : block_.full()) {
            endBlock(false);
        }
        const int32_t start = position_;
        if (store) {
            storeUpTo(limit);
        } else {
            matchUpTo(limit);
        }
        blockLength_ += static_cast<uint32_t>(position_ - start);
    }
}

void DeflateState::storeUpTo(int32_t limit) {
    position_ = std::min(limit, position_ + static_cast<int32_t>(kWindowSize - blockLength_));
}

// Records `position` and returns the best match there that is longer than `longerThan`, or one of length 0.
[[gnu::always_inline]] inline DeflateState::Match DeflateState::findMatch(const Bounds& bounds, int32_t position,
                                                                          uint32_t longerThan, uint32_t depth) {
    if (bounds.end - position < kHashedBytes) return {};
    Window& window = *window_;
    const uint8_t* const bytes = window.bytes.data();
    const uint8_t* const here = bytes + position;
    const uint32_t word = loadLe32(here);
    // The next position is nearly always looked up next, and its chain head is a likely cache miss.
    __builtin_prefetch(&window.chainHeads[chainHash(hashProduct(loadLe32(here + 1)))]);
    const int32_t shortCandidate = window.shortHeads[shortHash(hashProduct(word))];
    int32_t candidate = window.insert(position, word);

    const uint32_t maxLength = std::min(kMaxMatch, static_cast<uint32_t>(bounds.end - position));
    if (longerThan >= maxLength) return {};
    const uint32_t niceLength = std::min(bounds.niceLength, maxLength);
    const int32_t oldest = std::max(bounds.floor, position - kHistory + 1);
    Match best;
    // A longer match must agree in the four bytes that end where the best one so far differs.
    uint32_t tailOffset = std::max(longerThan, kMinMatch) - kMinMatch;
    uint32_t tail = loadLe32(here + tailOffset);
    const uint8_t* tails = bytes + tailOffset;
    const uint16_t* const links = window.links.data();
    // The walk is most of the compressor's time: candidates are never negative, so they index as they are, and the
    // depth is counted at the end of a step.
    if (depth == 0) candidate = oldest - 1;
    while (candidate >= oldest) {
        const auto index = static_cast<uint32_t>(candidate);
        if (loadLe32(tails + index) == tail && loadLe32(bytes + index) == word) {
            const uint8_t* const there = bytes + index;
            const uint32_t length = matchLength(there, here, kHashedBytes, maxLength);
            if (length > tailOffset + kMinMatch) {
                best = {length, static_cast<uint32_t>(position - candidate)};
                if (length >= niceLength) break;
                tailOffset = length - kMinMatch;
                tail = loadLe32(here + tailOffset);
                tails = bytes + tailOffset;
            }
        }
        if (--depth == 0) break;
        candidate -= links[index % kWindowSize];
    }
    if (best.length == 0 && longerThan < kMinMatch &&
        shortCandidate >= std::max(bounds.floor, position - kMaxShortMatchDistance) &&
        (loadLe32(bytes + shortCandidate) ^ word) << 8 == 0) {
        best = {kMinMatch, static_cast<uint32_t>(position - shortCandidate)};
    }
    return best;
}

inline void DeflateState::insertPositions(const Bounds& bounds, int32_t from, int32_t to) {
    Window& window = *window_;
    to = std::min(to, bounds.end - kHashedBytes + 1);
    for (int32_t position = from; position < to; ++position) {
        window.insert(position, loadLe32(window.bytes.data() + position));
    }
}

void DeflateState::matchUpTo(int32_t limit) {
    // About four bits saved for each byte matched, against one spent for each doubling of the distance.
    const auto worth = [](Match match) {
        return static_cast<int>(4 * match.length) - static_cast<int>(std::bit_width(match.distance));
    };
    const uint8_t* const bytes = window_->bytes.data();
    const uint32_t lazyBelow = effort_.strategy == Strategy::Lazy ? effort_.niceLength : 0;
    const uint32_t depth = effort_.searchDepth;
    int32_t position = position_;
    // Held apart from the members, which the stores into the window's tables would oblige the compiler to read again.
    const Bounds bounds{end_, matchFloor_, effort_.niceLength};
    while (position < limit && !block_.full()) {
        Match match = findMatch(bounds, position, 0, depth);
        if (match.length == 0) {
            block_.addLiteral(bytes[position++]);
            continue;
        }
        int32_t inserted = position + 1;
        while (match.length < lazyBelow) {
            const Match next = findMatch(bounds, inserted++, match.length, depth / 2);
            if (next.length == 0 || worth(next) <= worth(match) + 2) break;
            block_.addLiteral(bytes[position++]);
            match = next;
        }
        block_.addMatch(match.length, match.distance);
        position += static_cast<int32_t>(match.length);
        // The next search starts after the match, and the chain head it needs arrives while the match's own
        // positions are recorded.
        if (bounds.end - position >= kHashedBytes) {
            const int32_t head = window_->chainHeads[chainHash(hashProduct(loadLe32(bytes + position)))];
            __builtin_prefetch(&window_->link(head));
            __builtin_prefetch(bytes + std::max(head, 0));
        }
        insertPositions(bounds, inserted, position);
    }
    position_ = position;
}

void DeflateState::endBlock(bool isFinal) {
    // A block longer than the history compresses well, so it need not be offered for storing.
    ByteView plain;
    if (blockLength_ <= kWindowSize) {
        plain = {window_->bytes.data() + position_ - blockLength_, blockLength_};
    }
    if (effort_.strategy == Strategy::Store) {
        block_.writeStoredBlock(plain, isFinal, pending_);
    } else {
        block_.writeBlock(plain, isFinal, pending_);
    }
    blockLength_ = 0;
}

bool DeflateState::drain(_vnOutput& output, LogBase& log) {
    return drainInto(output, pending_, log) || log.fail(ended_ ? "Failed to write compressed data to output. (2)"
                                                               : "Failed to write compressed data to output file.");
}

}  // namespace vantrel
