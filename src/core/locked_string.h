// A text that one thread writes while another reads it, such as the session log of a running transfer.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace vantrel {

class _tsStringBuffer {
public:
    std::string getString() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }

    /// Calls `action` with the text, under the lock: `reply.withText(trim2)`.
    template <class Action>
    auto withText(Action action) {
        const std::lock_guard lock(mutex_);
        return action(text_);
    }

    void setString(std::string_view value) {
        withText([=](std::string& text) { text = value; });
    }
    void append(std::string_view more) {
        withText([=](std::string& text) { text += more; });
    }
    void clear() { setString({}); }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace vantrel
