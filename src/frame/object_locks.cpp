/*
 * Takes the locks of several objects, then those of their documents, and records each in locks_ so
 * that they can be released in reverse. Objects are taken by waiting for one and trying the rest;
 * documents are waited for in address order and then checked again.
 */
#include "frame/object_locks.h"

#include <algorithm>

namespace vantrel {

ObjectLocks::ObjectLocks(std::span<const ClsBase* const> objects, Wait wait) {
    if (objects.size() == 1) {  // most calls
        held_ = acquire(objects.front()->objectLock(), wait) && lockDocuments(objects, wait);
        return;
    }
    // The copy has no bounds check, so callers must pass at most kMaxObjects objects.
    std::array<const ClsBase*, kMaxObjects> ordered;
    const auto end = std::copy(objects.begin(), objects.end(), ordered.begin());
    std::sort(ordered.begin(), end, std::less<>());
    held_ = lockObjects({ordered.begin(), end}, wait) && lockDocuments(objects, wait);
}

ObjectLocks::~ObjectLocks() {
    releaseDownTo(0);
}

bool ObjectLocks::acquire(VantrelCritSec& lock, Wait wait) {
    if (wait == Wait::Yes) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return false;
    }
    locks_[lockCount_++] = &lock;
    return true;
}

bool ObjectLocks::lockObjects(std::span<const ClsBase* const> ordered, Wait wait) {
    if (ordered.empty()) return true;
    size_t first = 0;
    for (;;) {
        if (!acquire(ordered[first]->objectLock(), wait)) return false;
        size_t busy = ordered.size();
        for (size_t index = 0; index < ordered.size() && busy == ordered.size(); ++index) {
            // With A, B and C where B is busy, A is let go, the next round waits for B, and then A
            // and C are tried.
            if (index != first && !acquire(ordered[index]->objectLock(), Wait::No)) busy = index;
        }
        if (busy == ordered.size()) return true;
        releaseDownTo(0);
        if (wait == Wait::No) return false;
        first = busy;
    }
}

bool ObjectLocks::lockDocuments(std::span<const ClsBase* const> objects, Wait wait) {
    while (true) {
        size_t count = 0;
        if (documents_) documents_->fill(nullptr);
        for (const ClsBase* object : objects) {
            if (auto document = object->documentLock()) {
                if (!documents_) documents_.emplace();
                (*documents_)[count++] = std::move(document);
            }
        }
        if (count == 0) return true;
        const auto begin = documents_->begin(), end = begin + count;
        // Two objects in one document give equal pointers, and that lock is then taken twice and
        // released twice.
        std::sort(begin, end);
        if (!std::all_of(begin, end, [&](const auto& lock) { return acquire(*lock, wait); })) return false;

        // While we waited, another thread may have moved an object's node into a different document.
        const bool unchanged = std::all_of(objects.begin(), objects.end(), [&](const ClsBase* object) {
            // An object that has left its document needs no lock, but one now in a document
            // outside the locked range forces another round.
            const auto document = object->documentLock();
            return !document || std::find(begin, end, document) != end;
        });
        if (unchanged) return true;
        // The first objects.size() entries are the objects' own locks, so only the documents' are
        // released.
        releaseDownTo(objects.size());
    }
}

void ObjectLocks::releaseDownTo(size_t count) {
    while (lockCount_ > count) locks_[--lockCount_]->unlock();
}

}  // namespace vantrel
