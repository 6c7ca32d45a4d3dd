// Reading HTML text without building a tree. The markup must be ASCII; all other bytes pass through untouched.
// Nothing fails on malformed HTML: what cannot be read gives an empty result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

namespace _vnHtmlHelp {

/// Rewrites the first tag of the text as an XML start tag: values get quotes, and what cannot be an attribute is cut.
std::string cleanHtmlTag(std::string_view tagText, LogBase* log = nullptr);

/// The trimmed value of name="..." or name='...', with '/' for every backslash. The name may be the end of a longer
/// one.
std::string getAttributeValue(std::string_view tagText, std::string_view name);
/// The same, but the name must follow a space and backslashes stay.
std::string getSpacedAttributeValue(std::string_view tagText, std::string_view name);

struct MetaTag {
    size_t start;  ///< in the HTML
    size_t end;
    std::string cleaned;

    std::string attribute(std::string_view name) const { return getAttributeValue(cleaned, name); }
    /// The content, if the attribute (such as "http-equiv") has this value in any case; else empty.
    std::string contentIf(std::string_view attributeName, std::string_view value) const;
};

std::optional<MetaTag> findMetaTag(std::string_view html, size_t start = 0);

/// What follows `key` (such as "url=") in the content of a META tag.
std::optional<std::string_view> getContentParameter(std::string_view content, std::string_view key);

/// The content of the first META tag that has this NAME or HTTP-EQUIV.
std::string getMetaContent(std::string_view html, std::string_view name);
std::string getMetaDescription(std::string_view html);
std::string getMetaKeywords(std::string_view html);
std::optional<std::string> getMetaRefreshUrl(std::string_view html);

/// Trimmed; character references are not decoded.
std::string_view getTitle(std::string_view html);
/// The address of the first <base> tag.
std::string getBaseHref(std::string_view html);

/// Adds the html, head and body tags that are missing; true when any was.
bool ensureHtmlHeadBody(std::string& html);
void stripTags(std::string& html);

}  // namespace _vnHtmlHelp
}  // namespace vantrel
