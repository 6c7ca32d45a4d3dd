// Locks several public objects at once.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "frame/cls_base.h"

namespace vantrel {

/// Holds the locks of some objects and of the documents they share. All objects are locked before any document, each
/// group in address order, so a.Union(b) and b.Union(a) on two threads cannot deadlock. While it waits for an object it
/// holds no other: a running method may lock an object that its own object keeps (a client it was given), and a call
/// that names both objects must not hold that one while it waits for the method to end.
class ObjectLocks {
public:
    static constexpr size_t kMaxObjects = 8;

    enum class Wait { Yes, No };

    /// An object may be named twice.
    explicit ObjectLocks(std::span<const ClsBase* const> objects, Wait wait = Wait::Yes);
    ObjectLocks(std::initializer_list<const ClsBase*> objects)
        : ObjectLocks(std::span(objects.begin(), objects.size())) {}
    ObjectLocks(const ObjectLocks&) = delete;
    ~ObjectLocks();

    /// False only with Wait::No, when another thread has one of the locks.
    bool held() const { return held_; }

private:
    bool acquire(VantrelCritSec& lock, Wait wait);
    /// Waits for one object, then only tries the others; when one is busy, lets all go and waits for that one first.
    bool lockObjects(std::span<const ClsBase* const> ordered, Wait wait);
    bool lockDocuments(std::span<const ClsBase* const> objects, Wait wait);
    void releaseDownTo(size_t count);

    std::array<VantrelCritSec*, 2 * kMaxObjects> locks_;
    size_t lockCount_ = 0;
    /// Keeps the documents' locks alive, should a method leave its document. Made only for objects that have one, as
    /// clearing it would cost every call.
    std::optional<std::array<std::shared_ptr<VantrelCritSec>, kMaxObjects>> documents_;
    bool held_ = false;
};

}  // namespace vantrel
