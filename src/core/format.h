// A small formatter and scanner for dates, addresses and protocol replies. Unlike printf and scanf they know the types
// of their arguments and ignore the locale.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantrel::SysUtil {

/// A value to format: a text or an integer.
struct FormatArgument {
    FormatArgument(std::integral auto value) : number(static_cast<int64_t>(value)) {}
    FormatArgument(const std::convertible_to<std::string_view> auto& value) : text(value) {}

    int64_t number = 0;
    std::string_view text;
};

/// A place for a scanned value: a string or an integer.
struct ScanTarget {
    template <std::integral Integer>
    ScanTarget(Integer& target)
        : place(&target),
          storeNumber([](void* to, int64_t value) { *static_cast<Integer*>(to) = static_cast<Integer>(value); }) {}
    ScanTarget(std::string& target) : text(&target) {}

    void* place = nullptr;
    void (*storeNumber)(void* place, int64_t value) = nullptr;
    std::string* text = nullptr;
};

std::string formatList(std::string_view pattern, std::initializer_list<FormatArgument> arguments);
size_t scanList(std::string_view input, std::string_view pattern, std::initializer_list<ScanTarget> targets);

/// A directive is '%', an optional width and a letter: s (text), d (signed), u, w or b (unsigned, of 32, 16 or 8 bits),
/// x or X (hex, of 32 bits). A width that starts with 0 pads a number with zeros, and any width is also a maximum.
template <class... Arguments>
std::string format(std::string_view pattern, const Arguments&... arguments) {
    return formatList(pattern, {FormatArgument(arguments)...});
}

/// Returns the number of targets filled. The letters are s (a word, or `width` bytes), d, u, b, x, X and o (octal).
/// Whitespace in the pattern skips any whitespace, and every other byte must match.
template <class... Targets>
size_t scan(std::string_view input, std::string_view pattern, Targets&... targets) {
    return scanList(input, pattern, {ScanTarget(targets)...});
}

}  // namespace vantrel::SysUtil
