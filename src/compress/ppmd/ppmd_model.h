// The PPMd context model in its two variants. It predicts each byte from the longest context of preceding bytes that
// it knows, and escapes to shorter ones. Stored data depends on every constant in it.
#pragma once

#include <array>
#include <span>

#include "compress/ppmd/range_coder.h"
#include "compress/ppmd/sub_allocator.h"

namespace vantrel::ppmd {

constexpr unsigned kMaxOrder = 16;
constexpr unsigned kMaxFrequency = 124;
constexpr unsigned kBinaryScaleBits = 14;
constexpr uint32_t kBinaryScale = 1U << kBinaryScaleBits;

/// Quantises a frequency or a count: 0 to 4 as they are, then 5 once, 6 twice, 7 three times and so on.
constexpr auto kQuantised = [] {
    std::array<uint8_t, 260> table{};
    for (size_t i = 0, level = 0; i < table.size(); ++level) {
        for (size_t repeats = level < 5 ? 1 : level - 4; repeats > 0 && i < table.size(); --repeats) {
            table[i++] = static_cast<uint8_t>(level);
        }
    }
    return table;
}();

/// A symbol seen in a context.
struct [[gnu::packed, gnu::may_alias]] State {
    uint8_t symbol;
    uint8_t frequency;
    Offset successor;  // the context that follows, or until that is built the place in the text where it occurred
};

struct [[gnu::may_alias]] Context {
    enum Flag : uint8_t { kRescaled = 0x04, kHasHighSymbol = 0x08, kAfterHighSymbol = 0x10 };

    static constexpr bool isHigh(unsigned symbol) { return symbol >= 0x40; }
    void noteSymbol(unsigned symbol) { flags |= isHigh(symbol) ? kHasHighSymbol : 0; }

    /// A binary context has one state, which takes the place of `totalFrequency` and `states`.
    bool isBinary() const { return lastState == 0; }
    State& onlyState() { return *reinterpret_cast<State*>(&totalFrequency); }
    unsigned stateUnits() const { return lastState / 2U + 1; }

    uint8_t lastState;  // the number of states minus 1
    uint8_t flags;
    uint16_t totalFrequency;  // of all states and the escape
    Offset states;
    Offset suffix;  // the context that is one byte shorter
};
static_assert(sizeof(Context) == kUnitSize && 2 * sizeof(State) == kUnitSize);

/// An adaptive estimate of the escape frequency in contexts of one kind ("secondary escape estimation").
struct EscapeEstimate {
    uint16_t sum;
    uint8_t shift;
    uint8_t countdown;
};

class PpmdModel {
public:
    static constexpr int kEndMark = -1;

    explicit PpmdModel(const PpmdSettings& settings);

    /// Nothing may be coded after the end mark.
    void encode(RangeEncoder& coder, int symbol);
    int decode(RangeDecoder& coder);

private:
    bool isZip() const { return settings_.variant == PpmdVariant::Zip; }
    Context* context(Offset offset) const { return heap_.at<Context>(offset); }
    Context* suffixOf(const Context* of) const { return of->suffix ? context(of->suffix) : nullptr; }
    /// The states of a context that is not binary.
    std::span<State> statesOf(const Context* of) const { return {heap_.at<State>(of->states), of->lastState + 1U}; }
    State* findState(const Context* in, uint8_t symbol) const;

    /// Coding (ppmd_coding.cpp). A step leaves `found_` null when it escapes.
    void encodeBinary(RangeEncoder& coder, int symbol);
    void encodeFirst(RangeEncoder& coder, int symbol);
    void encodeMasked(RangeEncoder& coder, int symbol);
    void decodeBinary(RangeDecoder& coder);
    void decodeFirst(RangeDecoder& coder);
    void decodeMasked(RangeDecoder& coder);
    uint16_t& binaryProbability();
    void learnBinary(uint16_t& probability, bool hit);
    void learnFirst(State* state);
    void learnMasked(State* state, EscapeEstimate& estimate);
    EscapeEstimate& escapeEstimate();
    uint32_t drawEscapeFrequency(EscapeEstimate& estimate) const;
    void maskAllStates();
    bool moveToSuffix();
    void endSymbol();

    /// Growing the tree (ppmd_update.cpp).
    void restart();
    void startEstimates();
    void rescale();
    bool dropEmptyStates(unsigned& escapeFrequency);
    void updateModel();
    State* rewardInSuffix();
    bool addSymbolTo(Context* target, const State& found, Offset successor);
    Offset createSuccessors(Context* from, State* found, State* inSuffix, bool skipFound);
    uint8_t inheritedFrequency(Context* parent, uint8_t symbol) const;
    Offset reduceOrder(State* inSuffix);

    /// Making room (ppmd_restore.cpp).
    void restoreModel(Context* updatedUpTo, Offset successor);
    void undoPartialUpdate(Context* updatedUpTo);
    void refresh(Context* target, unsigned oldUnits, bool halve);
    void makeBinary(Context* target);
    Offset cutOff(Context* target, unsigned order);
    Offset removeBinaryContexts(Context* target, unsigned order);

    const PpmdSettings settings_;
    SubAllocator heap_;
    bool frozen_ = false;

    Context* root_ = nullptr;
    Context* maxContext_ = nullptr;  // where the next symbol starts
    Context* current_ = nullptr;     // where it has escaped to
    State* found_ = nullptr;
    unsigned orderFall_ = 0;  // how far the order of `current_` lies below the maximum

    int runLength_ = 0;
    int initialRunLength_ = 0;
    unsigned previousSuccess_ = 0;
    unsigned lastBinaryProbability_ = 0;
    unsigned initialEscape_ = 0;

    /// A symbol is ruled out for the current byte when its entry equals `maskStamp_`.
    std::array<uint8_t, 256> mask_{};
    uint8_t maskStamp_ = 1;
    unsigned lastMasked_ = 0;  // the number of masked symbols minus 1

    std::array<std::array<uint16_t, 64>, 25> binaryProbabilities_{};
    std::array<std::array<EscapeEstimate, 32>, 24> escapeEstimates_{};
    EscapeEstimate unusedEstimate_{};
};

}  // namespace vantrel::ppmd
