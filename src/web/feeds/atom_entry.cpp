#include "web/feeds/atom_entry.h"

#include <algorithm>

#include "core/string_number.h"
#include "core/string_search.h"
#include "text/time/date_text.h"
#include "web/feeds/feed_tree.h"
#include "xml/tree_search.h"
#include "xml/xml_emitter.h"
#include "xml/xml_path.h"

namespace vantrel::atom {
namespace {

constexpr std::string_view kType = "type";

int lastIndexOf(TreeNode& parent, std::string_view tag) {
    return static_cast<int>(feed::countChildren(parent, tag)) - 1;
}

void setType(TreeNode& element, std::string_view type) {
    if (type.empty()) {
        element.attributes().removeAttribute(kType);
    } else {
        element.addAttribute(kType, type);
    }
}

/// The index-th child, or at index 0 a new one.
TreeNode* childToUpdate(TreeNode& parent, std::string_view tag, int index, std::string_view text) {
    if (TreeNode* child = feed::nthChild(parent, tag, index)) {
        child->removeAllChildren();
        child->setContent(text);
        return child;
    }
    return index == 0 ? newChildUtf8(parent, tag, text) : nullptr;
}

bool holdsXml(const TreeNode& element) {
    const std::string* type = element.getAttributeValueByName(kType);
    return type && (containsSubstring(*type, "xhtml") || containsSubstring(*type, "xml"));
}

}  // namespace

int appendText(TreeNode& parent, std::string_view tag, std::string_view text, std::string_view type) {
    TreeNode* child = newChildUtf8(parent, tag, text);
    if (!child) return -1;
    if (!type.empty()) child->addAttribute(kType, type);
    return lastIndexOf(parent, tag);
}

int appendXml(TreeNode& parent, std::string_view tag, std::string_view xml, std::string_view type) {
    TreeNode* child = newChildUtf8(parent, tag, "");
    if (!child) return -1;
    if (!type.empty()) child->addAttribute(kType, type);
    const XmlHandle content = feed::parseDocument(xml);
    if (!feed::adoptRoot(*child, content)) return -1;
    return lastIndexOf(parent, tag);
}

bool updateText(TreeNode& parent, std::string_view tag, int index, std::string_view text, std::string_view type) {
    TreeNode* child = childToUpdate(parent, tag, index, text);
    if (!child) return false;
    setType(*child, type);
    return true;
}

bool updateXml(TreeNode& parent, std::string_view tag, int index, std::string_view xml, std::string_view type) {
    const XmlHandle content = feed::parseDocument(xml);
    if (!content) return false;
    TreeNode* child = childToUpdate(parent, tag, index, "");
    if (!child || !feed::adoptRoot(*child, content)) return false;
    setType(*child, type);
    return true;
}

std::optional<std::string> elementText(TreeNode& parent, std::string_view tag, int index) {
    const TreeNode* child = feed::nthChild(parent, tag, index);
    if (!child) return std::nullopt;
    if (!holdsXml(*child)) return feed::decodedText(*child);
    const TreeNode* content = child->getFirstChild();
    return content ? getXmlUtf8(*content) : child->getContent();
}

std::string isoDate(VantrelSysTime& time) {
    time.toGmt();
    const auto twoDigits = [](int field) { return zeroPadded(static_cast<uint64_t>(std::max(field, 0)), 2); };
    return std::to_string(time.year) + '-' + twoDigits(time.month) + '-' + twoDigits(time.day) + 'T' +
           twoDigits(time.hour) + ':' + twoDigits(time.minute) + ':' + twoDigits(time.second) + 'Z';
}

std::optional<bool> readDate(TreeNode& parent, std::string_view tag, int index, VantrelSysTime& time) {
    const std::optional<std::string> text = elementText(parent, tag, index);
    if (!text) return std::nullopt;
    if (parseNumericDate(*text, time)) return true;
    time = VantrelSysTime::getCurrentGmt();
    return false;
}

void appendPerson(TreeNode& parent, std::string_view tag, std::string_view name, std::string_view uri,
                  std::string_view email) {
    TreeNode* person = newChildUtf8(parent, tag, "");
    if (!person) return;
    for (const auto& [part, value] : {std::pair{"name", name}, {"uri", uri}, {"email", email}}) {
        if (!value.empty()) person->newChild(part).setContent(value);
    }
}

bool updatePerson(TreeNode& parent, std::string_view tag, int index, std::string_view name, std::string_view uri,
                  std::string_view email) {
    TreeNode* person = feed::nthChild(parent, tag, index);
    if (!person) return false;
    for (const auto& [part, value] : {std::pair{"name", name}, {"uri", uri}, {"email", email}}) {
        (void)updateChildContentUtf8(*person, part, value);
    }
    return true;
}

void appendLink(TreeNode& parent, std::string_view rel, std::string_view href, std::string_view title,
                std::string_view type) {
    TreeNode& link = parent.newChild("link");
    link.addAttribute("rel", rel);
    link.addAttribute("href", href);
    if (!title.empty()) link.addAttribute("title", title);
    if (!type.empty()) link.addAttribute(kType, type);
}

std::optional<std::string> linkHref(TreeNode& top, std::string_view rel) {
    const TreeNode* link = searchForAttribute(top, nullptr, std::string_view("link"), "rel", true, rel);
    if (!link) return std::nullopt;
    const std::string* href = link->getAttributeValueByName("href");
    return href ? std::optional(*href) : std::nullopt;
}

}  // namespace vantrel::atom
