// The LZMA encoder's window on its input, with a binary tree of earlier positions under each hash of four bytes.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/data_buffer.h"

namespace vantrel {
class LogBase;
class _vnDataSource;
}  // namespace vantrel

namespace vantrel::lzma {

constexpr uint32_t kDictionarySize = 1U << 24;
/// A match this long is taken without looking for a better one.
constexpr uint32_t kNiceLength = 32;

struct Match {
    uint32_t length;
    uint32_t offset;  // the distance less one
};

class LzmaMatchFinder {
public:
    /// Reads on until more than `lookahead` bytes lie ahead or the source has ended. Memory is sized to what arrives.
    [[nodiscard]] bool fill(_vnDataSource& source, size_t lookahead, LogBase& log);

    /// The bytes at the current position; a dictionary's worth before it stays valid until the next `fill`.
    const uint8_t* here() const { return window_.data() + position_; }
    uint32_t available() const { return end_ - position_; }

    /// Moves on by one byte. Returns the nearest match of each length found there, the shortest first.
    std::span<const Match> findMatches();
    void skip(uint32_t count);

private:
    template <bool Report>
    void advance();
    template <bool Report>
    void searchTree(uint32_t candidate, uint32_t limit);
    void tryRecent(uint32_t candidate, uint32_t limit);
    uint32_t longestFound() const { return matchCount_ > 0 ? matches_[matchCount_ - 1].length : 1; }
    void slide();

    /// Positions index the window, whose first byte is unused so that 0 can stand for none.
    DataBuffer window_{1};
    uint32_t position_ = 1;
    uint32_t end_ = 1;
    bool sourceEnded_ = false;

    /// The last position of each hash of two, three and four bytes.
    std::array<std::vector<uint32_t>, 3> heads_;
    unsigned hashBits_ = 0;
    /// The smaller and the greater child of each position, in a ring.
    std::vector<std::array<uint32_t, 2>> children_;

    std::array<Match, kNiceLength> matches_{};
    size_t matchCount_ = 0;
};

}  // namespace vantrel::lzma
