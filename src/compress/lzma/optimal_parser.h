// Chooses LZMA symbols by finding the cheapest path through the coming bytes under the model's current prices.
#pragma once

#include <optional>

#include "compress/lzma/match_finder.h"
#include "compress/lzma/symbol_coding.h"

namespace vantrel::lzma {

struct Symbol {
    enum class Kind : uint8_t { Literal, Repeat, Match };

    CoderState appliedTo(CoderState state) const;

    Kind kind;
    uint32_t length;
    uint32_t offset;  // of a match; for a repeat, its index among the recent offsets
};

class OptimalParser {
public:
    static constexpr uint32_t kMaxSteps = 4096;
    /// How many bytes `parse` may look at.
    static constexpr size_t kLookahead = kMaxSteps + 2 * kMaxMatch;

    OptimalParser(Model& model, LzmaMatchFinder& finder) : model_(model), finder_(finder) {}

    /// Returns at least one symbol, and leaves the match finder behind the last.
    std::span<const Symbol> parse(const CoderState& state, uint64_t position);

private:
    static constexpr size_t kPositionStates = 4;
    using LengthPrices = std::array<std::array<uint32_t, kNiceLength>, kPositionStates>;

    /// The cheapest known way to a position.
    struct Node {
        uint32_t price;
        Symbol arrival;
        CoderState state;  // set once the way is final
    };
    using RepeatLengths = std::array<uint32_t, 4>;

    void refreshPrices();
    uint32_t offsetPrice(uint32_t offset, uint32_t length) const;
    std::optional<Symbol> visit(uint32_t step, uint64_t position);
    void offerSingleBytes(uint32_t step, const uint8_t* here, uint64_t position);
    void offerRepeats(uint32_t step, const RepeatLengths& lengths, size_t positionState);
    void offerMatches(uint32_t step, std::span<const Match> matches, uint32_t shortest, size_t positionState);
    void offer(uint32_t step, uint32_t price, const Symbol& symbol);

    Model& model_;
    LzmaMatchFinder& finder_;
    std::vector<Node> nodes_ = std::vector<Node>(kMaxSteps + kNiceLength);
    uint32_t farthest_ = 0;
    std::vector<Symbol> path_;

    int symbolsUntilRefresh_ = 0;
    LengthPrices matchLengthPrices_{};
    LengthPrices repeatLengthPrices_{};
    std::array<std::array<uint32_t, kModelledOffsets>, kLengthClasses> nearOffsetPrices_{};
    std::array<std::array<uint32_t, 1U << kSlotBits>, kLengthClasses> farSlotPrices_{};
    std::array<uint32_t, 1U << kAlignBits> alignedPrices_{};
};

}  // namespace vantrel::lzma
