/*
 * Serves the model from one heap: text grows up from offset 0, and units for contexts and state
 * arrays lie above the border `unitsStart_`. Between units already handed out is a gap, which
 * contexts eat from the top and arrays from the bottom. Freed blocks go to one list per size
 * class, with their links stored in the blocks themselves. Once the gap and the fitting list are
 * empty, requests split larger blocks, merge free neighbours, or push the border down into the
 * space left for text. Offset 0 means that there is no room, and `reset` must come before any
 * allocation.
 */
#include "compress/ppmd/sub_allocator.h"

#include <cstring>

namespace vantrel::ppmd {
namespace {

constexpr uint32_t kFreeStamp = UINT32_MAX;
constexpr unsigned kMaxUnits = 128;
constexpr unsigned kGlueIntervalLog = 13;

// 1, 2, 3, 4, then four steps of 2, four of 3, and steps of 4 up to 128.
constexpr auto kUnitsOfClass = [] {
    std::array<uint8_t, 38> sizes{};
    for (unsigned i = 0, units = 0; i < sizes.size(); ++i)
        sizes[i] = static_cast<uint8_t>(units += i < 12 ? i / 4 + 1 : 4);
    return sizes;
}();

// The smallest class that holds so many units.
constexpr auto kClassOfUnits = [] {
    std::array<uint8_t, kMaxUnits + 1> classes{};
    for (unsigned units = 1, sizeClass = 0; units <= kMaxUnits; ++units) {
        // One step is enough, as `units` grows by 1 and classes differ by at least 1. Five units
        // move on from class 3 (4 units) to class 4 (6 units).
        sizeClass += kUnitsOfClass[sizeClass] < units;
        classes[units] = static_cast<uint8_t>(sizeClass);
    }
    return classes;
}();

constexpr uint32_t bytesOfClass(unsigned sizeClass) {
    return kUnitsOfClass[sizeClass] * kUnitSize;
}

}  // namespace

SubAllocator::SubAllocator(uint32_t heapSize, PpmdVariant variant)
    : heapSize_(heapSize), variant_(variant), heap_(std::make_unique_for_overwrite<uint8_t[]>(heapSize)) {}

void SubAllocator::reset() {
    freeLists_ = {};
    textEnd = 0;
    gapEnd_ = heapSize_;
    // Rounds down to whole units and leaves the text about an eighth. With 12-byte units, a 1 MiB
    // heap gives 917448 bytes to units, so the border starts at 131128.
    unitsStart_ = gapStart_ = heapSize_ - heapSize_ / 8 / kUnitSize * 7 * kUnitSize;
    glueCountdown_ = gluePasses_ = 0;
}

uint32_t SubAllocator::usedMemory() const {
    // Text counts as used; the gap, the space between text and border, and the listed blocks do
    // not.
    uint32_t used = heapSize_ - (gapEnd_ - gapStart_) - (unitsStart_ - textEnd);
    for (unsigned i = 0; i < kSizeClasses; ++i) used -= bytesOfClass(i) * freeLists_[i].count;
    return used;
}

Offset SubAllocator::allocateContext() {
    // The gap shrinks by whole units, so if it is not empty it holds at least one. The first
    // context after a reset gets the heap's last unit.
    if (gapEnd_ != gapStart_) return gapEnd_ -= kUnitSize;
    return freeLists_[0].head ? pop(0) : allocateRare(0);
}

Offset SubAllocator::allocateUnits(unsigned units) {
    const unsigned sizeClass = kClassOfUnits[units];
    if (freeLists_[sizeClass].head) return pop(sizeClass);
    if (bytesOfClass(sizeClass) > gapEnd_ - gapStart_) return allocateRare(sizeClass);
    return std::exchange(gapStart_, gapStart_ + bytesOfClass(sizeClass));
}

// Growing from 5 to 6 units stays in place, since both fill a 6-unit block; growing from 4 to 5
// moves. On 0 the old block is untouched and still belongs to the caller.
Offset SubAllocator::growByOneUnit(Offset block, unsigned units) {
    if (kClassOfUnits[units] == kClassOfUnits[units + 1]) return block;
    const Offset grown = allocateUnits(units + 1);
    if (grown) freeUnits(relocate(block, grown, units), units);
    return grown;
}

Offset SubAllocator::shrinkUnits(Offset block, unsigned oldUnits, unsigned newUnits) {
    const unsigned oldClass = kClassOfUnits[oldUnits];
    const unsigned newClass = kClassOfUnits[newUnits];
    if (oldClass == newClass) return block;
    // A ready block of the smaller class lets the old one be freed whole; otherwise the tail is
    // cut off in place.
    if (!freeLists_[newClass].head) {
        split(block, oldClass, newClass);
        return block;
    }
    const Offset shrunk = pop(newClass);
    // The copy has to come before `push`, which overwrites the start of the old block.
    push(oldClass, relocate(block, shrunk, newUnits));
    return shrunk;
}

void SubAllocator::freeUnits(Offset block, unsigned units) {
    push(kClassOfUnits[units], block);
}

void SubAllocator::freeUnitAtAnyPlace(Offset unit) {
    // A unit right at the border joins no list: the border moves past it, and the text gains the
    // space.
    if (unit != unitsStart_) return push(0, unit);
    block(unit).stamp = kFreeStamp;
    unitsStart_ += kUnitSize;
}

Offset SubAllocator::moveUnitsUp(Offset block, unsigned units) {
    constexpr uint32_t kBorderZone = 16 * 1024;
    const unsigned sizeClass = kClassOfUnits[units];
    // Moves blocks near the border to a free block higher up, so that the border can rise. An
    // empty list has head 0, which is below every unit, so this test also guards the `pop`.
    if (block > unitsStart_ + kBorderZone || block > freeLists_[sizeClass].head) return block;
    const Offset moved = pop(sizeClass);
    if (relocate(block, moved, units) == unitsStart_) {
        unitsStart_ += bytesOfClass(sizeClass);
    } else {
        push(sizeClass, block);
    }
    return moved;
}

// Gives the free blocks at the border to the text.
void SubAllocator::expandTextArea() {
    // The gap may hold an old stamp, which would make the walk below take it for a free block.
    if (gapStart_ != gapEnd_) block(gapStart_).stamp = 0;
    std::array<uint32_t, kSizeClasses> swallowed{};
    while (block(unitsStart_).stamp == kFreeStamp) {
        FreeBlock& free = block(unitsStart_);
        // Stamp 0 marks the block for the second loop, which has to find it in its list; blocks
        // that stay listed keep the free stamp.
        free.stamp = 0;
        ++swallowed[kClassOfUnits[free.units]];
        unitsStart_ += free.units * kUnitSize;
    }
    for (unsigned i = 0; i < kSizeClasses; ++i) {
        freeLists_[i].count -= swallowed[i];
        // Stops as soon as all swallowed blocks of the class are unlinked, so the rest of the list
        // is not walked.
        for (Offset* link = &freeLists_[i].head; swallowed[i] > 0;) {
            if (block(*link).stamp == 0) {
                *link = block(*link).next;
                --swallowed[i];
            } else {
                link = &block(*link).next;
            }
        }
    }
}

void SubAllocator::push(unsigned sizeClass, Offset offset) {
    FreeList& list = freeLists_[sizeClass];
    block(offset) = {kFreeStamp, list.head, kUnitsOfClass[sizeClass]};
    list = {offset, list.count + 1};
}

// The list must not be empty. The block keeps its stamp and size, which `glueFreeBlocks` relies on
// to recognise popped neighbours.
Offset SubAllocator::pop(unsigned sizeClass) {
    FreeList& list = freeLists_[sizeClass];
    --list.count;
    return std::exchange(list.head, block(list.head).next);
}

// Copies units and returns the place that is now vacant.
Offset SubAllocator::relocate(Offset from, Offset to, unsigned units) {
    std::memcpy(&heap_[to], &heap_[from], size_t{units} * kUnitSize);
    return from;
}

void SubAllocator::split(Offset offset, unsigned oldClass, unsigned newClass) {
    release(offset + bytesOfClass(newClass), kUnitsOfClass[oldClass] - kUnitsOfClass[newClass]);
}

// Frees up to 128 units; a size between two classes is filed as the smaller class and a remainder.
void SubAllocator::release(Offset offset, unsigned units) {
    unsigned sizeClass = kClassOfUnits[units];
    if (kUnitsOfClass[sizeClass] != units) {
        --sizeClass;
        push(kClassOfUnits[units - kUnitsOfClass[sizeClass]], offset + bytesOfClass(sizeClass));
    }
    push(sizeClass, offset);
}

// The ZIP model glues before it splits a larger block; the other only when there is none to split.
Offset SubAllocator::allocateRare(unsigned sizeClass) {
    if (variant_ == PpmdVariant::Compression) {
        if (const Offset offset = takeFromLargerList(sizeClass)) return offset;
    }
    if (glueCountdown_ == 0) {
        glueFreeBlocks();
        // The countdown starts at 8192 and, in the Compression variant, doubles with each pass
        // until the exponent wraps at 32. It counts the requests that get as far as the border.
        glueCountdown_ = 1U << (kGlueIntervalLog + gluePasses_) % 32;
        gluePasses_ += variant_ == PpmdVariant::Compression;
        if (freeLists_[sizeClass].head) return pop(sizeClass);
    }
    if (const Offset offset = takeFromLargerList(sizeClass)) return offset;
    --glueCountdown_;
    // The strict comparison keeps the border above the text, so a valid offset is never 0.
    return unitsStart_ - textEnd > bytesOfClass(sizeClass) ? unitsStart_ -= bytesOfClass(sizeClass) : 0;
}

Offset SubAllocator::takeFromLargerList(unsigned sizeClass) {
    for (unsigned larger = sizeClass + 1; larger < kSizeClasses; ++larger) {
        if (!freeLists_[larger].head) continue;
        const Offset offset = pop(larger);
        split(offset, larger, sizeClass);
        return offset;
    }
    return 0;
}

// Merges neighbouring free blocks. The root context in the heap's last unit, and the start of the gap, stop a merge.
void SubAllocator::glueFreeBlocks() {
    if (gapStart_ != gapEnd_) block(gapStart_).stamp = 0;
    Offset merged = 0;
    Offset* tail = &merged;
    for (unsigned i = 0; i < kSizeClasses; ++i) {
        while (freeLists_[i].head) {
            const Offset offset = pop(i);
            FreeBlock& first = block(offset);
            // An earlier block has already absorbed this one and set its size to 0.
            if (first.units == 0) continue;
            while (block(offset + first.units * kUnitSize).stamp == kFreeStamp) {
                first.units += std::exchange(block(offset + first.units * kUnitSize).units, 0);
            }
            *std::exchange(tail, &first.next) = offset;
        }
    }
    *tail = 0;
    while (merged) {
        // The link and the size are read first, because `release` overwrites both.
        Offset offset = std::exchange(merged, block(merged).next);
        unsigned units = block(offset).units;
        for (; units > kMaxUnits; units -= kMaxUnits, offset += kMaxUnits * kUnitSize) release(offset, kMaxUnits);
        // Blocks absorbed after they were chained have size 0 and are skipped here.
        if (units > 0) release(offset, units);
    }
}

}  // namespace vantrel::ppmd
