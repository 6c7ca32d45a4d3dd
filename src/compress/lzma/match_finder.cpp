/*
 * Keeps a sliding window of the input and finds earlier occurrences of the bytes at the current
 * position. Every step forward, reporting or not, enters the position in the hash heads and makes
 * it the root of its tree, so skipped bytes can still be matched later. Positions are window
 * indices with 0 for none, which is why sliding the window has to rewrite every stored position.
 */
#include "compress/lzma/match_finder.h"

#include "compress/lzma/lzma_model.h"
#include "compress/matches.h"
#include "core/data_source.h"

namespace vantrel::lzma {
namespace {

constexpr uint32_t kHashedBytes = 4;
constexpr unsigned kShortHashBits = 16;
constexpr unsigned kMaxHashBits = 23;
constexpr unsigned kSearchDepth = 32;

// The window slides by a whole dictionary, so that every position keeps its place in the ring of children.
constexpr uint32_t kWindowCapacity = 2 * kDictionarySize + kStreamBlockSize;

}  // namespace

bool LzmaMatchFinder::fill(_vnDataSource& source, size_t lookahead, LogBase& log) {
    if (sourceEnded_ || available() > lookahead) return true;
    // Cuts off the padding added by the last fill, so that new bytes follow directly on the old.
    window_.truncate(end_);
    if (position_ > 2 * kDictionarySize) slide();

    // The first reading goes far enough to tell how large a hash table the input deserves.
    const bool isFirst = hashBits_ == 0;
    do {
        const size_t wanted = std::min(kStreamBlockSize, size_t{kWindowCapacity} - end_);
        const std::optional<size_t> count = source.readFully(window_.extend(wanted), log);
        if (!count) return false;
        end_ += static_cast<uint32_t>(*count);
        sourceEnded_ = *count < wanted;
        window_.truncate(end_);
    } while (isFirst && !sourceEnded_ && end_ < 1U << kMaxHashBits);
    window_.appendCharN(0, kMatchOverread);

    if (isFirst) {
        // For 1,000,000 bytes `end_` is 1,000,001, which is 20 bits wide, so the table gets 2^19
        // heads.
        hashBits_ = std::clamp(static_cast<unsigned>(std::bit_width(end_)) - 1, kShortHashBits, kMaxHashBits);
        heads_[0].resize(1U << kShortHashBits);
        heads_[1].resize(1U << kShortHashBits);
        heads_[2].resize(1U << hashBits_);
        children_.reserve(sourceEnded_ ? end_ : kDictionarySize);
    }
    // While the window is smaller than a dictionary, ring places are plain positions, so `end_`
    // entries are enough.
    children_.resize(std::min(end_, kDictionarySize));
    return true;
}

void LzmaMatchFinder::slide() {
    // Positions that fall out of the window become 0, that is, none. They are more than a
    // dictionary behind, so no usable match is lost.
    const auto lower = [](uint32_t& position) { position -= std::min(position, kDictionarySize); };
    for (auto& heads : heads_) std::for_each(heads.begin(), heads.end(), lower);
    for (auto& pair : children_) std::for_each(pair.begin(), pair.end(), lower);
    window_.removeChunk(0, kDictionarySize);
    lower(position_);
    lower(end_);
}

std::span<const Match> LzmaMatchFinder::findMatches() {
    advance<true>();
    return {matches_.data(), matchCount_};
}

void LzmaMatchFinder::skip(uint32_t count) {
    for (; count > 0; --count) advance<false>();
}

template <bool Report>
void LzmaMatchFinder::advance() {
    if (Report) matchCount_ = 0;
    // The last three bytes of the input are neither entered nor searched, as the hashes need four.
    if (const uint32_t limit = std::min(available(), kNiceLength); limit >= kHashedBytes) {
        const uint32_t word = loadLe32(here());
        __builtin_prefetch(&heads_[2][hashWord(loadLe32(here() + 1), hashBits_)]);
        const uint32_t afterTwo = std::exchange(heads_[0][word & 0xFFFF], position_);
        // The shift drops the fourth byte, leaving a hash of three. Unlike the two-byte table,
        // which is indexed exactly, this one can collide, so `tryRecent` compares the bytes.
        const uint32_t afterThree = std::exchange(heads_[1][hashWord(word << 8, kShortHashBits)], position_);
        if (Report) tryRecent(afterTwo, limit);
        if (Report && afterThree != afterTwo) tryRecent(afterThree, limit);
        searchTree<Report>(std::exchange(heads_[2][hashWord(word, hashBits_)], position_), limit);
    }
    ++position_;
}

void LzmaMatchFinder::tryRecent(uint32_t candidate, uint32_t limit) {
    if (candidate == 0 || position_ - candidate >= kDictionarySize) return;
    const uint32_t length = matchLength(&window_[candidate], here(), 0, limit);
    // Only a longer match is added, so lengths rise strictly from at least 2 to at most 32 and the
    // array cannot overflow.
    if (length > longestFound()) matches_[matchCount_++] = {length, position_ - candidate - 1};
}

// Makes the current position the root of its tree: the walk down from the old root hangs each node it passes under
// the new one's smaller or greater side.
template <bool Report>
void LzmaMatchFinder::searchTree(uint32_t candidate, uint32_t limit) {
    const uint8_t* const window = window_.data();
    const uint8_t* const current = here();
    // A node a full dictionary back shares its ring place with the current position, so its
    // children are about to be overwritten.
    const uint32_t tooOld = position_ - std::min(position_, kDictionarySize);
    auto& own = children_[position_ % kDictionarySize];
    std::array<uint32_t*, 2> vacancies = {&own[0], &own[1]};
    std::array<uint32_t, 2> agreed = {0, 0};  // bytes known to be equal, on each side
    for (unsigned depth = kSearchDepth; depth > 0 && candidate > tooOld; --depth) {
        auto& children = children_[candidate % kDictionarySize];
        // Whatever remains sorts between the last smaller and the last greater node, so it shares
        // the lesser of the two agreements: with 5 and 7, comparing starts at byte 5.
        const uint32_t length = matchLength(window + candidate, current, std::min(agreed[0], agreed[1]), limit);
        if (Report && length > longestFound()) matches_[matchCount_++] = {length, position_ - candidate - 1};
        // Equal as far as compared: the current position inherits both children and replaces the
        // older node, which could only offer the same match farther away.
        if (length == limit) {
            *vacancies[0] = children[0];
            *vacancies[1] = children[1];
            return;
        }
        // A greater candidate goes on side 1 and keeps its greater child. Its smaller child may
        // belong on either side, so the walk goes on there and that link becomes the new vacancy.
        const size_t side = window[candidate + length] > current[length];
        *vacancies[side] = candidate;
        vacancies[side] = &children[1 - side];
        agreed[side] = length;
        candidate = children[1 - side];
    }
    *vacancies[0] = *vacancies[1] = 0;
}

}  // namespace vantrel::lzma
