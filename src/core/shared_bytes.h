// Bytes that several holders read at once, such as one message's text and the pieces of it that its parts keep.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/bytes.h"

namespace vantrel {

/// A view that keeps its bytes alive: they are freed with the last view of them, and they never change. A slice
/// shares its buffer, so a text that holds other texts costs its size once, however many of them are kept.
class SharedBytes {
public:
    SharedBytes() = default;
    /// Copies the bytes.
    explicit SharedBytes(ByteView bytes) : SharedBytes(std::string(asText(bytes))) {}
    /// Takes the text over without copying it.
    explicit SharedBytes(std::string&& text) : SharedBytes(std::make_shared<const std::string>(std::move(text))) {}

    bool empty() const { return view_.empty(); }
    size_t size() const { return view_.size(); }
    ByteView view() const { return asBytes(view_); }
    std::string_view text() const { return view_; }
    void clear() { *this = {}; }

    /// Whether `bytes` lie within these.
    bool holds(std::string_view bytes) const {
        const std::less_equal<const char*> notAfter;
        return owner_ && notAfter(view_.data(), bytes.data()) &&
               notAfter(bytes.data() + bytes.size(), view_.data() + view_.size());
    }

    /// `bytes` as a view that shares these when they lie within them, or else as a copy.
    SharedBytes slice(std::string_view bytes) const {
        if (!holds(bytes)) return SharedBytes(asBytes(bytes));
        SharedBytes part;
        part.owner_ = owner_;
        part.view_ = bytes;
        return part;
    }

private:
    explicit SharedBytes(std::shared_ptr<const std::string> text) : view_(*text), owner_(std::move(text)) {}

    std::string_view view_;
    std::shared_ptr<const std::string> owner_;
};

}  // namespace vantrel
