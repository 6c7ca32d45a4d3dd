// Reference-counted objects and the pointer that owns them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vantrel {

/// An object that deletes itself with its last reference. Make one with makeRef.
class RefCountedObject {
public:
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    void incRefCount() const { count_.fetch_add(1, std::memory_order_relaxed); }
    /// A release with no reference left is ignored: it would otherwise let a later last release leak the object.
    void decRefCount() const {
        if (tag_ != kLiveTag) return;
        int count = count_.load(std::memory_order_relaxed);
        do {
            if (count < 1) return;
        } while (!count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
        if (count == 1) delete this;
    }
    int getRefCount() const { return count_; }

protected:
    RefCountedObject() = default;
    virtual ~RefCountedObject() { tag_ = 0; }

private:
    static constexpr uint32_t kLiveTag = 0xC64D29EA;

    mutable std::atomic<int> count_ = 0;
    uint32_t tag_ = kLiveTag;
};

/// Holds one reference on an object, or nothing.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    /// Adds a reference to an object that is already on the heap.
    explicit Ref(T* object) : object_(object) {
        if (object_) object_->incRefCount();
    }
    Ref(const Ref& other) : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(other.release()) {}
    template <class Derived>
    Ref(Ref<Derived> other) : object_(other.release()) {}
    ~Ref() {
        if (object_) object_->decRefCount();
    }

    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const Ref&) const = default;

    /// Hands the reference over to the caller.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

template <class T, class... Arguments>
Ref<T> makeRef(Arguments&&... arguments) {
    return Ref<T>(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace vantrel
