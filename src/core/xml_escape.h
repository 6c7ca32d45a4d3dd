// The five predefined XML entities. Functions that take only a `std::string&` work in place.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

/// Which characters to escape.
enum class XmlEscapes {
    Markup,         ///< & < >
    MarkupAndQuot,  ///< & < > "
    All,            ///< & < > " '
};

void appendXmlEscaped(std::string& out, std::string_view text, XmlEscapes escapes = XmlEscapes::Markup);
void escapeXml(std::string& text);
void escapeXmlWithQuot(std::string& text);
bool vnHasXmlSpecialChar(std::string_view text);

/// Like escapeXml, but keeps character references and the common named ones; returns the number of replacements.
size_t xmlEntityEncode(std::string& text);

/// Appends name="value" with the value escaped.
void appendXmlAttr(std::string& out, std::string_view name, std::string_view value);

using XmlAttributeView = std::pair<std::string_view, std::string_view>;
/// Appends a whole element, closed by " />" when it has no content. The content goes through xmlEntityEncode.
void appendXmlElement(std::string& out, std::string_view tag, std::string_view content,
                      std::span<const XmlAttributeView> attributes = {});

/// Decodes one level of &lt; &gt; and &amp; and returns their number.
size_t unescapeXml(std::string& text);
/// The same for all five entities, from `start` on.
size_t xmlEntityDecodeFrom(std::string& text, size_t start = 0);

}  // namespace vantrel
