// The part of PpmdModel that builds the tree of contexts and keeps its counts in range.
#include <algorithm>

#include "compress/ppmd/ppmd_model.h"

namespace vantrel::ppmd {
namespace {

// How much a symbol found in a longer context counts in a shorter one, as the tree is walked for some purpose.
struct Reward {
    uint8_t amount;
    uint8_t limit;        // no reward at or above this frequency
    uint8_t binaryLimit;  // the same in a binary context, where the reward is 1
};

State* give(Reward reward, Context* in, State* state) {
    if (in->isBinary()) {
        state->frequency += state->frequency < reward.binaryLimit;
    } else if (state->frequency < reward.limit) {
        state->frequency += reward.amount;
        in->totalFrequency += reward.amount;
    }
    return state;
}

// The escape share, out of the binary scale, from which the probabilities of a column start.
unsigned initialBinaryEscape(PpmdVariant variant, unsigned column) {
    constexpr uint16_t kZipEscapes[8] = {15581, 7999, 22975, 18675, 25761, 23228, 26162, 24657};
    constexpr int kWeightsOfBit[6][2] = {{16, -10}, {1, 51}, {14, 89}, {23, 35}, {64, 26}, {-42, 43}};
    if (variant == PpmdVariant::Zip) return kZipEscapes[column % 8];
    int sum = 0;
    for (unsigned bit = 0; bit < std::size(kWeightsOfBit); ++bit) sum += kWeightsOfBit[bit][column >> bit & 1];
    return 128 * static_cast<unsigned>(std::clamp(sum, 32, 224));
}

// The escape frequency with which a binary context of the Compression model starts when it gains a state.
constexpr uint8_t kCompressionInitialEscapes[16] = {51, 43, 18, 12, 11, 9, 8, 7, 6, 5, 4, 3, 3, 2, 2, 2};

}  // namespace

PpmdModel::PpmdModel(const PpmdSettings& settings)
    : settings_(settings), heap_(settings.heapMiB << 20, settings.variant) {
    restart();
}

State* PpmdModel::findState(const Context* in, uint8_t symbol) const {
    if (in->isBinary()) return &const_cast<Context*>(in)->onlyState();
    State* state = statesOf(in).data();
    while (state->symbol != symbol) ++state;
    return state;
}

void PpmdModel::restart() {
    heap_.reset();
    orderFall_ = settings_.maxOrder;
    const auto maxOrder = static_cast<int>(settings_.maxOrder);
    runLength_ = initialRunLength_ = isZip() ? -std::min(maxOrder, 12) - 1 : -std::min(maxOrder, 13);
    previousSuccess_ = 0;

    root_ = maxContext_ = context(heap_.allocateContext());
    *root_ = {.lastState = 255, .flags = 0, .totalFrequency = 257, .states = heap_.allocateUnits(128), .suffix = 0};
    uint8_t symbol = 0;
    for (State& state : statesOf(root_)) state = {.symbol = symbol++, .frequency = 1, .successor = 0};
    startEstimates();
}

void PpmdModel::startEstimates() {
    // The first value that is quantised to more than `level`.
    const auto endOfLevel = [](unsigned level) {
        return static_cast<unsigned>(std::upper_bound(kQuantised.begin(), kQuantised.end(), level) -
                                     kQuantised.begin());
    };
    for (unsigned row = 0; row < binaryProbabilities_.size(); ++row) {
        const unsigned divisor = endOfLevel(row) + 1;
        for (unsigned column = 0; column < binaryProbabilities_[row].size(); ++column) {
            binaryProbabilities_[row][column] =
                static_cast<uint16_t>(kBinaryScale - initialBinaryEscape(settings_.variant, column) / divisor);
        }
    }
    for (unsigned row = 0; row < escapeEstimates_.size(); ++row) {
        const unsigned mean = isZip() ? 2 * (endOfLevel(row + 3) - 3) + 5 : 8 * row + 5;
        escapeEstimates_[row].fill({.sum = static_cast<uint16_t>(mean << 3), .shift = 3, .countdown = 7});
    }
}

// Halves the frequencies of the current context, keeping its states sorted and the found one in front.
void PpmdModel::rescale() {
    Context* const target = current_;
    const std::span<State> states = statesOf(target);
    for (State* state = found_; state != states.data(); --state) std::swap(state[0], state[-1]);
    if (isZip()) {
        states[0].frequency += 4;
        target->totalFrequency += 4;
    }
    const unsigned oldTotal = target->totalFrequency;
    const unsigned oldFront = states[0].frequency;
    const unsigned roundUp = orderFall_ != 0 || frozen_;
    unsigned escapeFrequency = oldTotal;
    target->totalFrequency = 0;
    if (!isZip()) target->flags &= ~Context::kHasHighSymbol;
    for (size_t i = 0; i < states.size(); ++i) {
        State state = states[i];
        escapeFrequency -= state.frequency;
        state.frequency = static_cast<uint8_t>((state.frequency + roundUp) / 2);
        target->totalFrequency += state.frequency;
        if (!isZip() && i > 0 && state.frequency != 0) target->noteSymbol(state.symbol);
        size_t place = i;
        for (; place > 0 && state.frequency > states[place - 1].frequency; --place) states[place] = states[place - 1];
        states[place] = state;
    }
    if (states.back().frequency == 0 && !dropEmptyStates(escapeFrequency)) return;

    found_ = statesOf(target).data();
    target->totalFrequency += (escapeFrequency + 1) / 2;
    if (!isZip()) {
        // The found symbol gets back the odds that it had against the others.
        unsigned bonus = 2;
        const unsigned oldSymbols = oldTotal - escapeFrequency;
        const unsigned oldOthers = oldSymbols - oldFront;
        if ((orderFall_ != 0 || !(target->flags & Context::kRescaled)) && oldOthers != 0) {
            const unsigned deficit = target->totalFrequency * oldFront - found_->frequency * oldSymbols;
            bonus = std::clamp((deficit + oldOthers - 1) / oldOthers, 2U, 44U);
        }
        found_->frequency += bonus;
        target->totalFrequency += bonus;
    }
    target->flags |= Context::kRescaled;
}

// Removes the states whose frequency has fallen to 0. False if that makes the current context binary.
bool PpmdModel::dropEmptyStates(unsigned& escapeFrequency) {
    Context* const target = current_;
    const unsigned oldUnits = target->stateUnits();
    for (; statesOf(target).back().frequency == 0; --target->lastState) ++escapeFrequency;
    if (isZip()) {
        target->flags &= ~Context::kHasHighSymbol;
        for (const State& state : statesOf(target)) target->noteSymbol(state.symbol);
    }
    if (!target->isBinary()) {
        target->states = heap_.shrinkUnits(target->states, oldUnits, target->stateUnits());
        return true;
    }
    State survivor = statesOf(target).front();
    const unsigned frequency = (2 * survivor.frequency + escapeFrequency - 1) / escapeFrequency;
    survivor.frequency = static_cast<uint8_t>(std::min(frequency, kMaxFrequency / 3));
    heap_.freeUnits(target->states, oldUnits);
    target->flags &= ~Context::kRescaled;
    found_ = &target->onlyState();
    *found_ = survivor;
    return false;
}

// Adds the symbol to the longer contexts that escaped, and moves on to the context that follows it.
void PpmdModel::updateModel() {
    const State found = *found_;
    State* const inSuffix = rewardInSuffix();
    if (orderFall_ == 0 && found.successor) {
        found_->successor = createSuccessors(current_, found_, inSuffix, true);
        if (!found_->successor) return restoreModel(maxContext_, found.successor);
        maxContext_ = context(found_->successor);
        return;
    }

    *heap_.at<uint8_t>(heap_.textEnd++) = found.symbol;
    Offset newSuccessor = heap_.textEnd;
    if (heap_.isUnit(heap_.textEnd)) return restoreModel(maxContext_, found.successor);

    Offset next = found.successor;
    if (!next) {
        next = reduceOrder(inSuffix);
    } else if (!heap_.isUnit(next)) {
        next = createSuccessors(current_, found_, inSuffix, false);
    }
    if (!next) return restoreModel(maxContext_, next);

    if (--orderFall_ == 0) {
        newSuccessor = next;
        heap_.textEnd -= maxContext_ != current_;
    } else if (frozen_) {
        newSuccessor = next;
        heap_.textEnd = orderFall_ = 0;
    }
    for (Context* target = maxContext_; target != current_; target = context(target->suffix)) {
        if (!addSymbolTo(target, found, newSuccessor)) return restoreModel(target, next);
    }
    maxContext_ = context(next);
}

// Counts the found symbol in the next shorter context too, and returns its state there if it did.
State* PpmdModel::rewardInSuffix() {
    Context* const suffix = suffixOf(current_);
    if (!suffix || (isZip() && found_->frequency >= kMaxFrequency / 4)) return nullptr;
    State* state = findState(suffix, found_->symbol);
    if (!suffix->isBinary() && state != statesOf(suffix).data() && state[0].frequency >= state[-1].frequency) {
        std::swap(state[0], state[-1]);
        --state;
    }
    const uint8_t amount = found_->frequency < 32 ? 2 : 1;
    return give(isZip() ? Reward{2, 115, 32} : Reward{amount, kMaxFrequency, 11}, suffix, state);
}

bool PpmdModel::addSymbolTo(Context* target, const State& found, Offset successor) {
    const unsigned lastInCurrent = current_->lastState;
    if (target->isBinary()) {
        const Offset states = heap_.allocateUnits(1);
        if (!states) return false;
        State& first = *heap_.at<State>(states) = target->onlyState();
        target->states = states;
        if (isZip()) {
            first.frequency = first.frequency < 30 ? 2 * first.frequency : 120;
            target->totalFrequency = first.frequency + initialEscape_ + (lastInCurrent > 2);
        } else {
            first.frequency = first.frequency <= 41 ? 2 * first.frequency - 1 : 109;
            const unsigned escape = kCompressionInitialEscapes[kQuantised[lastBinaryProbability_ >> 8]];
            target->totalFrequency = first.frequency + escape + (lastInCurrent > 1);
        }
    } else {
        if (target->lastState % 2 == 1) {
            const Offset states = heap_.growByOneUnit(target->states, target->stateUnits());
            if (!states) return false;
            target->states = states;
        }
        target->totalFrequency +=
            isZip() ? 3U * target->lastState + 1 < lastInCurrent : kQuantised[lastInCurrent + 4] >> 3;
    }

    // The new state's frequency follows from the odds that the symbol had where it was found.
    const unsigned odds = 2U * found.frequency * (target->totalFrequency + (isZip() ? 6U : 4U));
    const unsigned base =
        current_->totalFrequency - found.frequency - (isZip() ? lastInCurrent : 0) + target->totalFrequency;
    unsigned frequency = 0;
    if (isZip()) {
        frequency = odds < 6 * base ? 1 + (odds > base) + (odds >= 4 * base)
                                    : 4 + (odds > 9 * base) + (odds > 12 * base) + (odds > 15 * base);
    } else {
        frequency = odds <= 6 * base ? 1 + (odds > base) + (odds > 3 * base)
                                     : 4 + (odds > 8 * base) + (odds > 10 * base) + (odds > 13 * base);
    }
    target->totalFrequency += std::max(frequency, 4U);
    ++target->lastState;
    statesOf(target).back() = {found.symbol, static_cast<uint8_t>(frequency), successor};
    target->noteSymbol(found.symbol);
    return true;
}

// Builds the contexts that so far are only a place in the text: one for each state, from `found` towards the root,
// that points there. Returns the longest, or 0 when the heap is full.
Offset PpmdModel::createSuccessors(Context* from, State* found, State* inSuffix, bool skipFound) {
    const Offset textPlace = found->successor;
    std::array<State*, kMaxOrder + 1> pending;
    size_t pendingCount = 0;
    if (!skipFound) pending[pendingCount++] = found;

    Context* parent = from;
    while (parent->suffix) {
        parent = context(parent->suffix);
        State* state = std::exchange(inSuffix, nullptr);
        if (!state) {
            state = findState(parent, found->symbol);
            if (!parent->isBinary() || context(parent->suffix)->isBinary()) {
                give(isZip() ? Reward{1, 115, 24} : Reward{1, kMaxFrequency, 11}, parent, state);
            }
        }
        if (state->successor != textPlace) {
            parent = context(state->successor);
            break;
        }
        pending[pendingCount++] = state;
    }
    if (pendingCount == 0) return heap_.offsetOf(parent);

    const uint8_t symbol = *heap_.at<uint8_t>(textPlace);
    Context child{.lastState = 0, .flags = 0};
    if (Context::isHigh(found->symbol)) child.flags = Context::kAfterHighSymbol;
    child.noteSymbol(symbol);
    child.onlyState() = {symbol, inheritedFrequency(parent, symbol), textPlace + 1};
    child.suffix = heap_.offsetOf(parent);
    while (pendingCount > 0) {
        const Offset created = heap_.allocateContext();
        if (!created) return 0;
        *context(created) = child;
        pending[--pendingCount]->successor = created;
        child.suffix = created;
    }
    return child.suffix;
}

uint8_t PpmdModel::inheritedFrequency(Context* parent, uint8_t symbol) const {
    if (parent->isBinary()) return parent->onlyState().frequency;
    const unsigned own = findState(parent, symbol)->frequency - 1U;
    const unsigned others = parent->totalFrequency - parent->lastState - own;
    if (2 * own <= others) return 1 + ((isZip() ? 5 : 12) * own > others);
    if (isZip()) return static_cast<uint8_t>(1 + (own + 2 * others - 3) / others);
    return static_cast<uint8_t>(std::min(7U, 1 + (own + 2 * others) / others));
}

// For a symbol without a successor: points it and its like in shorter contexts at the text, and returns the longest
// context that does follow it, or 0 when the heap is full.
Offset PpmdModel::reduceOrder(State* inSuffix) {
    const Offset textPlace = heap_.textEnd;
    std::array<State*, kMaxOrder + 1> passed;
    size_t passedCount = 0;
    Context* walker = current_;
    State* state = found_;
    while (state && !state->successor) {
        state->successor = textPlace;
        passed[passedCount++] = state;
        ++orderFall_;
        walker = suffixOf(walker);
        state = std::exchange(inSuffix, nullptr);
        if (walker && !state) {
            state = give(isZip() ? Reward{2, 115, 32} : Reward{2, 121, 11}, walker, findState(walker, found_->symbol));
        }
    }
    if (frozen_) {
        const Offset next = state ? state->successor : heap_.offsetOf(root_);
        for (State* passedState : std::span(passed).first(passedCount)) passedState->successor = next;
        heap_.textEnd = orderFall_ = 1;
        return next;
    }
    if (!state) return heap_.offsetOf(root_);

    if (state->successor <= textPlace) state->successor = createSuccessors(walker, state, nullptr, false);
    if (orderFall_ == 1 && current_ == maxContext_) {
        found_->successor = state->successor;
        --heap_.textEnd;
    }
    return state->successor;
}

}  // namespace vantrel::ppmd
