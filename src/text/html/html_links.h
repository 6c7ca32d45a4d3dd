// Finding out where the links of an HTML text lead, also when they were written to hide it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// Holds one HTML text, which its operations change in place; `html` may be read at any time.
class _vnHtml {
public:
    void setHtml(std::string_view text) {
        html.assign(text);
        loaded_ = true;
    }
    [[nodiscard]] bool isLoaded() const { return loaded_; }

    /// Removes everything from a "<!" to the next '>', and a "<!" without one to the end.
    void removeComments();
    /// Removes the comments, then applies decodeUrlChars to each <a> tag.
    void decodeAnchorTags();
    /// "http://host" for each such address in the text, then "https://host" likewise, all in lower case.
    [[nodiscard]] std::vector<std::string> collectLinkHosts() const;

    /// Decodes percent escapes of ASCII, and decimal character references (with their ';', if one follows).
    static std::string decodeUrlChars(std::string_view text);

    std::string html;

private:
    bool loaded_ = false;
};

}  // namespace vantrel
