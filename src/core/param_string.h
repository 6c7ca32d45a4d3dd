// Hides the double-quoted parts of a parameter list behind markers, so that the list can be split at its separators:
// a="x;y"; b=2 becomes a=<[[0]]>; b=2 with part 0 holding x;y.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class ParamString {
public:
    static constexpr std::string_view kMarkerStart = "<[[";

    /// A line end also closes a quoted part. With `backslashEscapes`, \" and \\ inside one are a double quote and a
    /// backslash.
    ParamString(std::string_view text, bool backslashEscapes);

    const std::string& getString() const { return text_; }
    std::optional<std::string_view> getParam(size_t index) const;

private:
    std::string text_;
    std::vector<std::string> parts_;
};

}  // namespace vantrel
