// A first-in, first-out queue for handing work from one thread to another. Within one thread, use std::deque.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

namespace vantrel {

template <class Item>
class _vnQueue {
public:
    void push(Item item) {
        const std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

    std::optional<Item> pop() {
        const std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        std::optional<Item> item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    /// The oldest item, or null. Pushing does not move it, so the thread that pops may use it until it does.
    Item* peek() {
        const std::lock_guard lock(mutex_);
        return items_.empty() ? nullptr : &items_.front();
    }

    bool hasObjects() { return peek() != nullptr; }

private:
    std::mutex mutex_;
    std::deque<Item> items_;
};

}  // namespace vantrel
