// The part of PpmdModel that carries on when the heap is full: by restarting, pruning the tree, or freezing it.
#include "compress/ppmd/ppmd_model.h"

namespace vantrel::ppmd {
namespace {

// Binary contexts above this order are pruned along with their successors.
constexpr unsigned kLastSparedOrder = 9;
// The flags of a context that has been freed, which are part of the free block's stamp.
constexpr uint8_t kFreedFlags = 0xFF;

}  // namespace

// The contexts from the longest down to, but not including, `updatedUpTo` have already gained the found symbol.
void PpmdModel::restoreModel(Context* updatedUpTo, Offset successor) {
    if (settings_.restoration == PpmdRestoration::Restart) return restart();
    heap_.textEnd = 0;
    undoPartialUpdate(updatedUpTo);
    if (frozen_) {
        maxContext_ = heap_.isUnit(successor) ? context(successor) : root_;
        return heap_.postponeGlue();
    }
    if (settings_.restoration == PpmdRestoration::Freeze) {
        removeBinaryContexts(root_, 0);
        frozen_ = true;
    } else if (heap_.usedMemory() < heap_.heapSize() / 2) {
        return restart();
    } else {
        do {
            cutOff(root_, 0);
            heap_.expandTextArea();
        } while (heap_.usedMemory() > heap_.heapSize() / 4 * 3);
    }
    maxContext_ = root_;
    orderFall_ = settings_.maxOrder;
    heap_.glueAtNextShortage();
}

void PpmdModel::undoPartialUpdate(Context* updatedUpTo) {
    Context* target = maxContext_;
    for (; target != updatedUpTo; target = context(target->suffix)) {
        const unsigned oldUnits = target->stateUnits();
        if (--target->lastState > 0) {
            refresh(target, oldUnits, false);
            continue;
        }
        const Offset states = target->states;
        makeBinary(target);
        heap_.freeUnitAtAnyPlace(states);
    }
    // The rest escaped without gaining the symbol, so their escapes become more likely.
    for (; target != current_; target = context(target->suffix)) {
        if (target->isBinary()) {
            target->onlyState().frequency -= target->onlyState().frequency / 2;
        } else if ((target->totalFrequency += 4) > 128 + 4 * target->lastState) {
            refresh(target, target->stateUnits(), true);
        }
    }
}

// Fits the array, the flags and the total of a context to the states that it has left.
void PpmdModel::refresh(Context* target, unsigned oldUnits, bool halve) {
    target->states = heap_.shrinkUnits(target->states, oldUnits, target->stateUnits());
    target->flags &= Context::kAfterHighSymbol | (halve ? Context::kRescaled : 0);
    unsigned escapeFrequency = target->totalFrequency;
    unsigned total = 0;
    for (State& state : statesOf(target)) {
        escapeFrequency -= state.frequency;
        state.frequency = static_cast<uint8_t>((state.frequency + halve) >> halve);
        total += state.frequency;
        target->noteSymbol(state.symbol);
    }
    target->totalFrequency = static_cast<uint16_t>(total + ((escapeFrequency + halve) >> halve));
}

// Moves the one state left into the context; the caller frees the array.
void PpmdModel::makeBinary(Context* target) {
    State state = *heap_.at<State>(target->states);
    state.frequency = static_cast<uint8_t>((state.frequency + 11) / 8);
    target->flags &= Context::kAfterHighSymbol;
    target->noteSymbol(state.symbol);
    target->onlyState() = state;
}

// Drops the states that lead to no context. Returns the context, or 0 if nothing is left of it.
Offset PpmdModel::cutOff(Context* target, unsigned order) {
    const Offset self = heap_.offsetOf(target);
    const auto cutSuccessor = [&](State& state) {
        state.successor = order < settings_.maxOrder ? cutOff(context(state.successor), order + 1) : 0;
    };
    if (target->isBinary()) {
        State& state = target->onlyState();
        if (heap_.isUnit(state.successor)) {
            cutSuccessor(state);
            if (state.successor || order <= kLastSparedOrder) return self;
        }
        heap_.freeUnitAtAnyPlace(self);
        return 0;
    }

    const unsigned units = target->stateUnits();
    const Offset array = target->states = heap_.moveUnitsUp(target->states, units);
    const std::span<State> states = statesOf(target);
    size_t kept = states.size();
    for (size_t i = states.size(); i-- > 0;) {
        if (heap_.isUnit(states[i].successor)) {
            cutSuccessor(states[i]);
        } else {
            states[i].successor = 0;
            std::swap(states[i], states[--kept]);
        }
    }
    if (kept == states.size() || order == 0) return self;
    if (kept == 0) {
        heap_.freeUnits(array, units);
        heap_.freeUnitAtAnyPlace(self);
        return 0;
    }
    target->lastState = static_cast<uint8_t>(kept - 1);
    if (target->isBinary()) {
        makeBinary(target);
        heap_.freeUnits(array, units);
    } else {
        refresh(target, units, target->totalFrequency > 16 * target->lastState);
    }
    return self;
}

// Drops all pointers into the text, and the binary leaves that tell no more than their suffix.
Offset PpmdModel::removeBinaryContexts(Context* target, unsigned order) {
    const std::span<State> states = target->isBinary() ? std::span(&target->onlyState(), 1) : statesOf(target);
    for (size_t i = states.size(); i-- > 0;) {
        const bool descend = heap_.isUnit(states[i].successor) && order < settings_.maxOrder;
        states[i].successor = descend ? removeBinaryContexts(context(states[i].successor), order + 1) : 0;
    }
    const Offset self = heap_.offsetOf(target);
    if (!target->isBinary() || states[0].successor) return self;
    const Context* const suffix = context(target->suffix);
    if (!suffix->isBinary() && suffix->flags != kFreedFlags) return self;
    heap_.freeUnits(self, 1);
    return 0;
}

}  // namespace vantrel::ppmd
