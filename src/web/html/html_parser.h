// Turns HTML as found on the web (unclosed elements, unquoted attributes, stray end tags, scripts holding markup) into
// an XML document. It never refuses its input: every tag it can read becomes an element, a dropped tag or a comment,
// and what lies between tags becomes text.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "web/html/html_tag_ids.h"
#include "xml/xml_handle.h"

namespace vantrel {

class LogBase;

/// What "&nbsp;" in text becomes.
enum class NbspMode : int { Space = 0, NoBreakSpace = 1, Nothing = 2 };

/// The settings of the parser; each parse builds a document of its own. Below the root "root" stand an element for
/// each kept tag (named in lower case), "text" for each run of text, "comment" and "doctype".
class _vnHtmlParse {
public:
    _vnHtmlParse();

    /// `html` is in `codePage` (65001 for UTF-8). Stops, keeping what it built, at a tag that never closes.
    [[nodiscard]] XmlHandle parseHtml(std::string_view html, int codePage, LogBase& log) const;

    /// "comment" drops the comments; another name drops the elements of its tag, and of every tag that it is known
    /// by. Custom tags and html cannot be dropped this way.
    void dropTagType(std::string_view name) { setDropped(name, true); }
    void undropTagType(std::string_view name) { setDropped(name, false); }
    void dropTextFormattingTags() { setTextFormattingDropped(true); }
    void undropTextFormattingTags() { setTextFormattingDropped(false); }

    /// 0 a space, 1 U+00A0, 2 nothing; any other value leaves "&nbsp;".
    int get_Nbsp() const { return nbsp_; }
    void put_Nbsp(int mode) { nbsp_ = mode; }

    /// Applies the Nbsp mode and decodes the character references of UTF-8 text.
    std::string decodeEntities(std::string_view text) const;

    [[nodiscard]] bool isDropped(int id) const;
    [[nodiscard]] bool dropsComments() const { return dropComments_; }

    /// Tags that are not in the table produce no element.
    bool dropCustomTags = false;

private:
    void setDropped(std::string_view name, bool dropped);
    void setTextFormattingDropped(bool dropped);

    std::array<bool, kFlaggedTagIds> dropped_{};
    bool dropComments_ = false;
    int nbsp_ = 0;
};

}  // namespace vantrel
