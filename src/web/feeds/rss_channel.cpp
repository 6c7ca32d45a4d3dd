/*
 * Reads and writes simple child values of an XML element by tag and zero-based index. The
 * functions share no state: each one looks up its child through feed::nthChild and works on that
 * node. A missing child reads as an empty optional, 0 or an unset date. The text writers can
 * append a child, while setNthAttribute needs one that exists.
 */
#include "web/feeds/rss_channel.h"

#include "core/string_number.h"
#include "text/time/date_text.h"
#include "web/feeds/feed_tree.h"
#include "xml/xml_path.h"

namespace vantrel::rss {

void setText(TreeNode& parent, std::string_view tag, std::string_view text) {
    if (TreeNode* child = feed::nthChild(parent, tag, 0)) return child->setContent(text);
    newChildUtf8(parent, tag, text);
}

bool setNthText(TreeNode& parent, std::string_view tag, int index, std::string_view text) {
    if (index < 0) return false;
    if (TreeNode* child = feed::nthChild(parent, tag, index)) {
        child->setContent(text);
        return true;
    }
    // An append is possible only right after the last child: with two children, index 2 adds a
    // third, while index 3 returns false and leaves the tree unchanged.
    return static_cast<size_t>(index) == feed::countChildren(parent, tag) && newChildUtf8(parent, tag, text);
}

std::optional<std::string> nthText(TreeNode& parent, std::string_view tag, int index) {
    const TreeNode* child = feed::nthChild(parent, tag, index);
    if (!child) return std::nullopt;
    return feed::decodedText(*child);
}

int firstInt(TreeNode& parent, std::string_view tag) {
    const TreeNode* child = feed::nthChild(parent, tag, 0);
    return child ? intValue(child->getContent()) : 0;
}

std::optional<std::string> nthAttribute(TreeNode& parent, std::string_view tag, int index, std::string_view name) {
    const TreeNode* child = feed::nthChild(parent, tag, index);
    if (!child) return std::nullopt;
    return feed::decodedAttribute(*child, name);
}

bool setNthAttribute(TreeNode& parent, std::string_view tag, int index, std::string_view name, std::string_view value) {
    TreeNode* child = feed::nthChild(parent, tag, index);
    if (!child) return false;
    child->addAttribute(name, value);
    return true;
}

std::string dateText(const VantrelSysTime& time) {
    return formatRfc822Date(time.isLocal ? time : time.inLocalTime());
}

VantrelSysTime firstDate(TreeNode& parent, std::string_view tag, LogBase& log) {
    VantrelSysTime date;
    const std::optional<std::string> text = nthText(parent, tag, 0);
    // The parse result is discarded, so the returned value is whatever parseRfc822Date left in
    // `date`, and a caller gets no sign of a failed parse.
    if (text && !text->empty()) (void)parseRfc822Date(*text, date, log);
    return date;
}

}  // namespace vantrel::rss
