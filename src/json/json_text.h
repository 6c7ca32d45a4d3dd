// A scalar or a member name, kept as it is spelled in JSON: escapes unresolved, a string without its quotes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

/// Either a slice of a loaded text or a copy of its own. Moving it leaves the characters where they are.
class JsonText {
public:
    JsonText() = default;
    JsonText(JsonText&& other) noexcept : data_(other.data_), form_(std::exchange(other.form_, {})) {}
    JsonText& operator=(JsonText&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(form_, other.form_);
        return *this;
    }
    ~JsonText() {
        if (form_.owned) std::allocator<char>().deallocate(const_cast<char*>(data_), form_.size);
    }

    /// A string holding `plain`, which is escaped here.
    static JsonText string(std::string_view plain);
    /// A token that is emitted as it is, without quotes. It is not checked.
    static JsonText bare(std::string_view token) { return copyOf(token, false); }
    static JsonText integer(int64_t value) { return bare(std::to_string(value)); }
    static JsonText boolean(bool value) { return sliceOf(value ? "true" : "false", false); }
    static JsonText null() { return sliceOf("null", false); }

    /// From text that is already in JSON spelling.
    static JsonText copyOf(std::string_view stored, bool quoted = true);
    static JsonText sliceOf(std::string_view stored, bool quoted = true) {
        return {stored.data(), Form{.size = stored.size(), .quoted = quoted, .owned = false}};
    }

    std::string_view stored() const { return {data_, form_.size}; }
    bool isQuoted() const { return form_.quoted; }
    /// With the escapes resolved.
    std::string decoded() const;

private:
    struct Form {
        size_t size : 62;
        size_t quoted : 1;
        size_t owned : 1;
    };

    JsonText(const char* data, Form form) : data_(data), form_(form) {}

    const char* data_ = "";
    Form form_{};
};

}  // namespace vantrel
