// The fixed heap of a PPMd model: recent text grows up from its start, and 12-byte units fill the rest. The moment at
// which it runs full is part of the format, so every placement rule here must stay as it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "compress/ppmd/ppmd.h"

namespace vantrel::ppmd {

/// A place in the heap, counted from its start; 0 stands for none.
using Offset = uint32_t;

constexpr uint32_t kUnitSize = 12;

class SubAllocator {
public:
    SubAllocator(uint32_t heapSize, PpmdVariant variant);

    void reset();
    uint32_t heapSize() const { return heapSize_; }
    uint32_t usedMemory() const;

    template <class Record>
    Record* at(Offset offset) const {
        return reinterpret_cast<Record*>(heap_.get() + offset);
    }
    Offset offsetOf(const void* record) const {
        return static_cast<Offset>(static_cast<const uint8_t*>(record) - heap_.get());
    }
    /// Whether a successor is a context, and not a position in the text or none.
    bool isUnit(Offset offset) const { return offset >= unitsStart_; }

    /// These give 0 when the heap is full.
    Offset allocateContext();
    Offset allocateUnits(unsigned units);
    Offset growByOneUnit(Offset block, unsigned units);

    Offset shrinkUnits(Offset block, unsigned oldUnits, unsigned newUnits);
    void freeUnits(Offset block, unsigned units);

    /// While the tree is being pruned, these clear the border so that the text gains room.
    void freeUnitAtAnyPlace(Offset unit);
    Offset moveUnitsUp(Offset block, unsigned units);
    void expandTextArea();

    void glueAtNextShortage() { glueCountdown_ = 0; }
    /// For a frozen model, which would otherwise search for free blocks in vain.
    void postponeGlue() { glueCountdown_ += freeLists_[1].count % 2 == 0; }

    /// Where the next byte of text goes.
    Offset textEnd = 0;

private:
    static constexpr unsigned kSizeClasses = 38;

    struct [[gnu::may_alias]] FreeBlock {
        uint32_t stamp;
        Offset next;
        uint32_t units;
    };
    struct FreeList {
        Offset head = 0;
        uint32_t count = 0;
    };

    FreeBlock& block(Offset offset) const { return *at<FreeBlock>(offset); }
    void push(unsigned sizeClass, Offset offset);
    Offset pop(unsigned sizeClass);
    Offset relocate(Offset from, Offset to, unsigned units);
    void split(Offset offset, unsigned oldClass, unsigned newClass);
    void release(Offset offset, unsigned units);
    Offset allocateRare(unsigned sizeClass);
    Offset takeFromLargerList(unsigned sizeClass);
    void glueFreeBlocks();

    const uint32_t heapSize_;
    const PpmdVariant variant_;
    std::unique_ptr<uint8_t[]> heap_;
    Offset unitsStart_ = 0;
    /// Arrays are cut from the low end of the gap, contexts from its high end.
    Offset gapStart_ = 0;
    Offset gapEnd_ = 0;
    uint32_t glueCountdown_ = 0;
    uint32_t gluePasses_ = 0;
    std::array<FreeList, kSizeClasses> freeLists_;
};

}  // namespace vantrel::ppmd
