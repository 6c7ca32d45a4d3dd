// A set of byte values that is built at compile time and tested with one table look-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

class ByteSet {
public:
    constexpr explicit ByteSet(std::string_view members = {}) {
        for (const char c : members) members_[static_cast<uint8_t>(c)] = true;
    }

    static constexpr ByteSet alphanumeric() {
        return ByteSet().withRange('0', '9').withRange('A', 'Z').withRange('a', 'z');
    }

    constexpr ByteSet with(std::string_view more) const {
        ByteSet result = *this;
        for (const char c : more) result.members_[static_cast<uint8_t>(c)] = true;
        return result;
    }

    constexpr ByteSet withRange(uint8_t first, uint8_t last) const {
        ByteSet result = *this;
        for (unsigned value = first; value <= last; ++value) result.members_[value] = true;
        return result;
    }

    constexpr bool contains(char c) const { return members_[static_cast<uint8_t>(c)]; }

    /// The offset of the first member at or after `start`; the size of the text when there is none.
    constexpr size_t findIn(std::string_view text, size_t start = 0) const {
        while (start < text.size() && !contains(text[start])) ++start;
        return start;
    }

    /// The offset of the first other byte at or after `start`; the size of the text when there is none.
    constexpr size_t skipIn(std::string_view text, size_t start = 0) const {
        while (start < text.size() && contains(text[start])) ++start;
        return start;
    }

private:
    std::array<bool, 256> members_{};
};

}  // namespace vantrel
