/*
 * Chooses the next run of symbols as a cheapest path. Nodes are byte positions counted from the
 * start of the run, and each symbol is an edge from one node to a later one. The search visits the
 * nodes in order, moving the match finder on by one byte each time and lowering the prices of the
 * nodes within reach, then reads the path backwards from the end. Length and offset prices come
 * from tables that are refreshed now and then, while literals and symbol starts are priced from
 * the live model.
 */
#include "compress/lzma/optimal_parser.h"

#include "compress/matches.h"

namespace vantrel::lzma {
namespace {

// Counts only symbols longer than one byte, since the others leave the length and offset models
// alone. It is checked between runs, so a run may overshoot it.
constexpr int kSymbolsPerRefresh = 256;

// The price of whatever `code` sends to the counter that it is given.
template <class Code>
uint32_t priceOf(Code code) {
    // The counter takes probabilities as const, so pricing a symbol does not adapt the model.
    PriceCounter counter;
    code(counter);
    return counter.price;
}

}  // namespace

CoderState Symbol::appliedTo(CoderState state) const {
    if (kind == Kind::Literal) {
        state.history = state.history.afterLiteral();
    } else if (kind == Kind::Repeat) {
        // A repeat of one byte always has index 0, so promoting it leaves the order as it is.
        // Index 2 would turn {a, b, c, d} into {c, a, b, d}.
        state.history = length == 1 ? state.history.afterShortRepeat() : state.history.afterRepeat();
        state.recent.promote(offset);
    } else {
        state.history = state.history.afterMatch();
        state.recent.push(offset);
    }
    return state;
}

std::span<const Symbol> OptimalParser::parse(const CoderState& state, uint64_t position) {
    if (symbolsUntilRefresh_ <= 0) refreshPrices();
    nodes_[0] = {.price = 0, .state = state};
    farthest_ = 0;
    path_.clear();

    // The search ends where all paths meet, or at a match so long that it is sure to be taken.
    uint32_t step = 0;
    do {
        if (const std::optional<Symbol> longMatch = visit(step, position + step)) {
            // `visit` has already moved the finder on by one byte of this match.
            finder_.skip(longMatch->length - 1);
            // Goes in first because the path is collected backwards and then reversed, which makes
            // it the last symbol.
            path_.push_back(*longMatch);
            break;
        }
        Node& next = nodes_[++step];
        // Symbols only lead forward, so once all earlier nodes are visited this arrival is final,
        // and the state before it is already set.
        next.state = next.arrival.appliedTo(nodes_[step - next.arrival.length].state);
    } while (step < farthest_ && step < kMaxSteps);

    for (; step > 0; step -= nodes_[step].arrival.length) path_.push_back(nodes_[step].arrival);
    std::reverse(path_.begin(), path_.end());
    for (const Symbol& symbol : path_) symbolsUntilRefresh_ -= symbol.length > 1;
    return path_;
}

// Offers every symbol that can start at a node, unless one of them is long enough to be returned at once.
std::optional<Symbol> OptimalParser::visit(uint32_t step, uint64_t position) {
    // The pointer and the limit must be taken before `findMatches`, which moves the finder on.
    const uint8_t* const here = finder_.here();
    const uint32_t limit = std::min(finder_.available(), kMaxMatch);
    const std::span<const Match> matches = finder_.findMatches();

    RepeatLengths repeats{};
    const RecentOffsets& recent = nodes_[step].state.recent;
    // At the start of the stream there is no earlier byte to repeat.
    for (uint32_t index = 0; index < recent.size() && position > 0; ++index) {
        repeats[index] = matchLength(here - recent[index] - 1, here, 0, limit);
    }
    const auto longest = std::max_element(repeats.begin(), repeats.end());
    // Returning here keeps the lengths offered below 32, which the length price tables and the
    // spare nodes rely on: the last visit, at step 4095, reaches node 4126 of 4128 at most.
    if (*longest >= kNiceLength) {
        return Symbol{Symbol::Kind::Repeat, *longest, static_cast<uint32_t>(longest - repeats.begin())};
    }
    if (!matches.empty() && matches.back().length == kNiceLength) {
        const uint32_t offset = matches.back().offset;
        // The finder stops comparing at 32 bytes, so the match is extended from there, up to 273.
        return Symbol{Symbol::Kind::Match, matchLength(here - offset - 1, here, kNiceLength, limit), offset};
    }

    // Newly reached nodes start at the highest price, so that their first offer is accepted. The 1
    // makes room for a literal when nothing matches.
    const uint32_t reach = step + std::max({1U, *longest, matches.empty() ? 0 : matches.back().length});
    while (farthest_ < reach) nodes_[++farthest_].price = UINT32_MAX;
    const size_t positionState = model_.positionState(position);
    offerSingleBytes(step, here, position);
    offerRepeats(step, repeats, positionState);
    // A new match is never cheaper than the latest offset over the same length.
    offerMatches(step, matches, std::max(kMinMatch, repeats[0] + 1), positionState);
    return std::nullopt;
}

void OptimalParser::offerSingleBytes(uint32_t step, const uint8_t* here, uint64_t position) {
    const CoderState& state = nodes_[step].state;
    // The next node is already reached for no more than it costs to get here, so no single byte
    // from here could improve it.
    if (nodes_[step].price >= nodes_[step + 1].price) return;
    offer(step, priceOf([&](auto& sink) { codeLiteral(sink, model_, state, here, position); }),
          {Symbol::Kind::Literal, 1, 0});
    if (position == 0 || *here != *(here - state.recent[0] - 1)) return;
    const size_t positionState = model_.positionState(position);
    offer(step, priceOf([&](auto& sink) { codeRepeatStart(sink, model_, state.history, positionState, 0, false); }),
          {Symbol::Kind::Repeat, 1, 0});
}

void OptimalParser::offerRepeats(uint32_t step, const RepeatLengths& lengths, size_t positionState) {
    const History history = nodes_[step].state.history;
    for (uint32_t index = 0; index < lengths.size(); ++index) {
        if (lengths[index] < kMinMatch) continue;
        const uint32_t start =
            priceOf([&](auto& sink) { codeRepeatStart(sink, model_, history, positionState, index, true); });
        // Shorter cuts are offered too, as ending early can make the following symbols cheaper.
        for (uint32_t length = kMinMatch; length <= lengths[index]; ++length) {
            offer(step, start + repeatLengthPrices_[positionState][length], {Symbol::Kind::Repeat, length, index});
        }
    }
}

void OptimalParser::offerMatches(uint32_t step, std::span<const Match> matches, uint32_t shortest,
                                 size_t positionState) {
    const History history = nodes_[step].state.history;
    const uint32_t start = priceOf([&](auto& sink) { codeMatchStart(sink, model_, history, positionState); });
    uint32_t length = shortest;
    // `length` carries on from match to match, so each length is priced once, with the first match
    // to reach it. Given lengths 3 and 6 and a shortest of 2, the first match serves 2 and 3, the
    // second 4 to 6.
    for (const Match match : matches) {
        for (; length <= match.length; ++length) {
            const uint32_t price =
                start + matchLengthPrices_[positionState][length] + offsetPrice(match.offset, length);
            offer(step, price, {Symbol::Kind::Match, length, match.offset});
        }
    }
}

void OptimalParser::offer(uint32_t step, uint32_t price, const Symbol& symbol) {
    Node& target = nodes_[step + symbol.length];
    price += nodes_[step].price;
    // On a tie the earlier offer stays.
    if (price >= target.price) return;
    target.price = price;
    target.arrival = symbol;
}

uint32_t OptimalParser::offsetPrice(uint32_t offset, uint32_t length) const {
    if (offset < kModelledOffsets) return nearOffsetPrices_[lengthClass(length)][offset];
    // Offset 1000 lies in slot 19, and its low four bits are 8, so the price is that of slot 19
    // plus that of aligned value 8.
    return farSlotPrices_[lengthClass(length)][slotOfOffset(offset)] + alignedPrices_[offset % alignedPrices_.size()];
}

void OptimalParser::refreshPrices() {
    symbolsUntilRefresh_ = kSymbolsPerRefresh;
    for (size_t state = 0; state < kPositionStates; ++state) {
        for (uint32_t length = kMinMatch; length < kNiceLength; ++length) {
            matchLengthPrices_[state][length] =
                priceOf([&](auto& sink) { codeLength(sink, model_.matchLengths, length, state); });
            repeatLengthPrices_[state][length] =
                priceOf([&](auto& sink) { codeLength(sink, model_.repeatLengths, length, state); });
        }
    }
    for (size_t ofClass = 0; ofClass < kLengthClasses; ++ofClass) {
        const auto headPrice = [&](uint32_t offset) {
            return priceOf([&](auto& sink) { codeOffsetHead(sink, model_, offset, ofClass); });
        };
        // Offsets below 128 have no aligned bits, so the head is their full price.
        for (uint32_t offset = 0; offset < kModelledOffsets; ++offset)
            nearOffsetPrices_[ofClass][offset] = headPrice(offset);
        // Within a slot only unmodelled bits differ here, and they cost the same whatever their
        // value, so the slot's first offset can stand for all. A dictionary of 2^24 bytes needs
        // slots 14 to 47.
        for (unsigned slot = kFirstAlignedSlot; slot < slotOfOffset(kDictionarySize); ++slot) {
            farSlotPrices_[ofClass][slot] = headPrice(baseOfSlot(slot));
        }
    }
    for (uint32_t bits = 0; bits < alignedPrices_.size(); ++bits) {
        alignedPrices_[bits] = priceOf([&](auto& sink) { codeAlignedBits(sink, model_, bits); });
    }
}

}  // namespace vantrel::lzma
