// The part of PpmdModel that codes a symbol and adjusts the counts and estimates that it was coded with.
#include "compress/ppmd/ppmd_model.h"

namespace vantrel::ppmd {
namespace {

constexpr unsigned kAdaptationBits = 7;
constexpr unsigned kMaxBinaryFrequency = 196;
constexpr uint8_t kAllSymbols = 255;

// The escape frequency with which a binary context of the ZIP model starts when it gains a state.
constexpr uint8_t kInitialEscapes[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Doubling the sum while the shift grows by one keeps the mean but makes it react more slowly.
// From shift 4 the next countdown is 48 and the shift becomes 5. At shift 7 it stays as it is.
void adaptZipEstimate(EscapeEstimate& estimate) {
    if (estimate.shift >= kAdaptationBits || --estimate.countdown != 0) return;
    estimate.sum *= 2;
    estimate.countdown = static_cast<uint8_t>(3 << estimate.shift++);
}

// Moves the shift one step at a time towards 7 for a mean of up to 40, and down to 4 for one above
// 1020, so large means adapt faster. The sum is scaled along, to keep the mean.
void adaptCompressionEstimate(EscapeEstimate& estimate) {
    if (--estimate.countdown != 0) return;
    const int mean = estimate.sum >> estimate.shift;
    const unsigned wantedShift = kAdaptationBits - (mean > 40) - (mean > 280) - (mean > 1020);
    if (wantedShift < estimate.shift) {
        estimate.sum /= 2;
        --estimate.shift;
    } else if (wantedShift > estimate.shift) {
        estimate.sum *= 2;
        ++estimate.shift;
    }
    // The cast keeps the low eight bits: shift 5 gives 192, but shift 6 gives 384, stored as 128.
    // Changing this would change the coded data.
    estimate.countdown = static_cast<uint8_t>(6 << estimate.shift);
}

}  // namespace

// Tries the longest context first and escapes to shorter ones until a state is found. It must
// change the model exactly as decode does, or the two sides drift apart.
[[gnu::flatten]] void PpmdModel::encode(RangeEncoder& coder, int symbol) {
    current_ = maxContext_;
    if (current_->isBinary()) {
        encodeBinary(coder, symbol);
    } else {
        encodeFirst(coder, symbol);
    }
    while (!found_) {
        // Escaping from the last context is the end mark, so the symbol is left without endSymbol.
        if (!moveToSuffix()) return;
        encodeMasked(coder, symbol);
    }
    endSymbol();
}

[[gnu::flatten]] int PpmdModel::decode(RangeDecoder& coder) {
    current_ = maxContext_;
    if (current_->isBinary()) {
        decodeBinary(coder);
    } else {
        decodeFirst(coder);
    }
    while (!found_) {
        if (!moveToSuffix()) return kEndMark;
        decodeMasked(coder);
    }
    const int symbol = found_->symbol;
    endSymbol();
    return symbol;
}

void PpmdModel::encodeBinary(RangeEncoder& coder, int symbol) {
    uint16_t& probability = binaryProbability();
    const bool hit = current_->onlyState().symbol == symbol;
    coder.encode(hit ? 0 : probability, hit ? probability : kBinaryScale - probability, kBinaryScale);
    learnBinary(probability, hit);
}

void PpmdModel::decodeBinary(RangeDecoder& coder) {
    uint16_t& probability = binaryProbability();
    const bool hit = coder.targetIsBelow(probability, kBinaryScale);
    coder.accept(hit ? 0 : probability, hit ? probability : kBinaryScale - probability);
    learnBinary(probability, hit);
}

void PpmdModel::encodeFirst(RangeEncoder& coder, int symbol) {
    // The total exceeds the sum of the frequencies, and the excess is the escape's share.
    // Frequencies 6 and 3 with a total of 11 give the ranges 0 to 5, 6 to 8, and 9 to 10 for the
    // escape.
    const uint32_t total = current_->totalFrequency;
    uint32_t start = 0;
    for (State& state : statesOf(current_)) {
        if (state.symbol == symbol) {
            coder.encode(start, state.frequency, total);
            return learnFirst(&state);
        }
        start += state.frequency;
    }
    coder.encode(start, total - start, total);
    previousSuccess_ = 0;
    maskAllStates();
}

void PpmdModel::decodeFirst(RangeDecoder& coder) {
    const uint32_t total = current_->totalFrequency;
    const uint32_t target = coder.target(total);
    uint32_t start = 0;
    for (State& state : statesOf(current_)) {
        if (target < start + state.frequency) {
            coder.accept(start, state.frequency);
            return learnFirst(&state);
        }
        start += state.frequency;
    }
    coder.accept(start, total - start);
    previousSuccess_ = 0;
    maskAllStates();
}

void PpmdModel::encodeMasked(RangeEncoder& coder, int symbol) {
    EscapeEstimate& estimate = escapeEstimate();
    const uint32_t escapeFrequency = drawEscapeFrequency(estimate);
    State* match = nullptr;
    uint32_t start = 0;
    uint32_t sum = 0;
    for (State& state : statesOf(current_)) {
        if (state.symbol == symbol) {
            match = &state;
            start = sum;
        }
        // Symbols already ruled out in longer contexts count as zero, which leaves their share to
        // the others.
        sum += state.frequency * (mask_[state.symbol] != maskStamp_);
    }
    const uint32_t total = sum + escapeFrequency;
    if (match) {
        coder.encode(start, match->frequency, total);
        return learnMasked(match, estimate);
    }
    coder.encode(sum, escapeFrequency, total);
    estimate.sum += total;
    maskAllStates();
}

// Mirrors encodeMasked, but needs the sum before it can ask for a target. With frequencies 5
// (masked), 3 and 2 and an escape of 4, the total is 9, and a target of 3 picks the third state,
// which starts at 3.
void PpmdModel::decodeMasked(RangeDecoder& coder) {
    EscapeEstimate& estimate = escapeEstimate();
    const uint32_t escapeFrequency = drawEscapeFrequency(estimate);
    const auto shareOf = [this](const State& state) -> uint32_t {
        return state.frequency * (mask_[state.symbol] != maskStamp_);
    };
    uint32_t sum = 0;
    for (const State& state : statesOf(current_)) sum += shareOf(state);
    const uint32_t total = sum + escapeFrequency;
    const uint32_t target = coder.target(total);
    if (target >= sum) {
        coder.accept(sum, escapeFrequency);
        // The draw took the mean out of the sum; an escape puts the total in, so later escapes
        // become cheaper, while a hit leaves the sum lowered.
        estimate.sum += total;
        return maskAllStates();
    }
    State* state = statesOf(current_).data();
    uint32_t end = shareOf(*state);
    while (end <= target) end += shareOf(*++state);
    coder.accept(end - state->frequency, state->frequency);
    learnMasked(state, estimate);
}

uint16_t& PpmdModel::binaryProbability() {
    const unsigned lastInSuffix = context(current_->suffix)->lastState;
    // For ZIP the classes are 1, 2, 3 to 11, and 12 or more states in the suffix; for Compression
    // 1, 2 to 3, 4 to 29, and 30 or more.
    const unsigned suffixSize =
        (lastInSuffix > 0) + (lastInSuffix > (isZip() ? 1 : 2)) + (lastInSuffix > (isZip() ? 10 : 28));
    // After a success, with 5 states in the suffix, no flags and a negative run length, the column
    // is 1 + 4 + 32 = 37.
    const unsigned column = previousSuccess_ + 2 * suffixSize + current_->flags + (runLength_ < 0 ? 0x20 : 0);
    return binaryProbabilities_[kQuantised[current_->onlyState().frequency - 1U]][column];
}

void PpmdModel::learnBinary(uint16_t& probability, bool hit) {
    State& state = current_->onlyState();
    lastBinaryProbability_ = probability;
    // A step of 1/128 towards the outcome: 8192 becomes 8256 on a hit and 8128 on a miss.
    probability -= (probability + (isZip() ? 32 : 16)) >> kAdaptationBits;
    previousSuccess_ = hit;
    if (hit) {
        probability += 1U << kAdaptationBits;
        state.frequency += state.frequency < kMaxBinaryFrequency;
        // Only the sign matters, so the count stops before it can overflow.
        runLength_ += runLength_ < 0;
        found_ = &state;
    } else {
        // Uses the probability already lowered by the miss: 8128 falls in entry 7, an escape
        // frequency of 4.
        initialEscape_ = kInitialEscapes[probability >> 10];
        mask_[state.symbol] = maskStamp_;
        lastMasked_ = 0;
        found_ = nullptr;
    }
}

void PpmdModel::learnFirst(State* state) {
    const bool isFront = state == statesOf(current_).data();
    // True when the front state held more than half of the total before this update. The ZIP model
    // also accepts exactly half: 5 of 10 passes there, but not in Compression.
    previousSuccess_ = isFront && 2U * state->frequency + isZip() > current_->totalFrequency;
    runLength_ += isZip() && previousSuccess_ && runLength_ < 0;
    state->frequency += 4;
    // Raised together with the state's frequency, so the escape's share stays the same.
    current_->totalFrequency += 4;
    found_ = state;
    if (!isFront) {
        if (state->frequency <= state[-1].frequency) return;
        // The states trade places, and found_ steps back with the one just coded.
        std::swap(*state, *--found_);
    }
    if (found_->frequency > kMaxFrequency) rescale();
}

void PpmdModel::learnMasked(State* state, EscapeEstimate& estimate) {
    if (isZip()) {
        adaptZipEstimate(estimate);
    } else {
        adaptCompressionEstimate(estimate);
    }
    state->frequency += 4;
    current_->totalFrequency += 4;
    found_ = state;
    if (state->frequency > kMaxFrequency) rescale();
    runLength_ = initialRunLength_;
    // A new stamp unmasks every symbol at once. When it wraps to 0 the table is cleared, as stamps
    // from long ago would match again, and 0 itself is passed over because it now means unmasked.
    if (++maskStamp_ == 0) {
        mask_.fill(0);
        maskStamp_ = 1;
    }
}

EscapeEstimate& PpmdModel::escapeEstimate() {
    const unsigned last = current_->lastState;
    // With all 256 byte values present, just the end mark can escape, so no estimate is kept.
    if (last == kAllSymbols) return unusedEstimate_;
    const unsigned row = isZip() ? kQuantised[last + 2] - 3 : kQuantised[last + 3] - 4;
    // Asks whether the states average more than 11 counts each, or 10 in the Compression model.
    const bool busy = current_->totalFrequency > (isZip() ? 11 : 10) * (last + 1);
    // Asks whether the suffix adds more states to this context than this one added to the last
    // masked. With last states 9, 5 and 2, that is 4 against 3, so yes.
    const bool moreInSuffix = 2 * last < context(current_->suffix)->lastState + lastMasked_;
    return escapeEstimates_[row][busy + 2 * moreInSuffix + current_->flags];
}

uint32_t PpmdModel::drawEscapeFrequency(EscapeEstimate& estimate) const {
    if (&estimate == &unusedEstimate_) return 1;
    const uint32_t mean = estimate.sum >> estimate.shift;
    estimate.sum -= mean;
    // At least 1, because an escape with an empty range could not be coded.
    return mean + (mean == 0);
}

void PpmdModel::maskAllStates() {
    const uint8_t stamp = maskStamp_;
    for (const State& state : statesOf(current_)) mask_[state.symbol] = stamp;
    lastMasked_ = current_->lastState;
    found_ = nullptr;
}

// Moves to the next shorter context that offers a new symbol. False after an escape from the root.
bool PpmdModel::moveToSuffix() {
    // A shorter context has the symbols of the longer one, so an equal number of states means
    // nothing new. Contexts passed over still count in orderFall_.
    do {
        ++orderFall_;
        current_ = suffixOf(current_);
    } while (current_ && current_->lastState == lastMasked_);
    return current_ != nullptr;
}

void PpmdModel::endSymbol() {
    // With no fall in order and a successor that is already a context, the next symbol can start
    // there; otherwise the model has to be updated first.
    if (orderFall_ == 0 && heap_.isUnit(found_->successor)) {
        maxContext_ = context(found_->successor);
    } else {
        updateModel();
    }
}

}  // namespace vantrel::ppmd
