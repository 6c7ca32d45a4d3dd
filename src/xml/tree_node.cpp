// What a node holds, and finding its direct children.
#include "xml/tree_node.h"

#include <algorithm>

#include "core/base64.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

/// Below this many children a search from the first one is as quick as keeping a cursor.
constexpr size_t kFewChildren = 32;

template <class Predicate>
TreeNode* firstOf(std::span<TreeNode* const> nodes, Predicate matches) {
    for (TreeNode* node : nodes) {
        if (matches(*node)) return node;
    }
    return nullptr;
}

std::string storedForm(std::string_view text, bool literal) {
    std::string stored(text);
    if (!literal) escapeXml(stored);
    return stored;
}

}  // namespace

void TreeNode::setTag(std::string_view tag) {
    tag_ = tag;
    keepXmlNameChars(tag_);
    // A start tag beginning "<!" would be read back as a comment or declaration, ending its parent early.
    tag_.erase(0, tag_.find_first_not_of('!'));
    tagChanged();
}

void TreeNode::prefixTagStartingWithDigit() {
    prefixNameStartingWithDigit(tag_);
    tagChanged();
}

void TreeNode::tagChanged() {
    if (parent_) parent_->cursor_.reset();
}

bool TreeNode::tagMatches(std::string_view pattern, bool caseInsensitive) const {
    return xmlNameMatches(tag_, pattern, !caseInsensitive);
}

std::string TreeNode::getContent() const {
    std::string text;
    appendDecodedContent(text);
    return text;
}

void TreeNode::appendDecodedContent(std::string& out) const {
    const size_t start = out.size();
    out += content_;
    if (!literal_) xmlEntityDecodeFrom(out, start);
}

int TreeNode::getContentInt() const {
    return intValue(content_);
}

void TreeNode::setContent(std::string_view text) {
    setRawContent(storedForm(text, literal_));
}

void TreeNode::appendContent(std::string_view text) {
    if (text.empty()) return;
    content_ += storedForm(text, literal_);
    contentWasSet_ = true;
}

void TreeNode::setRawContent(std::string stored) {
    content_ = std::move(stored);
    contentWasSet_ = true;
}

void TreeNode::takeContent(std::string& out) {
    out += content_;
    secureClear(content_);
}

void TreeNode::copyContentFrom(const TreeNode& other) {
    content_ = other.content_;
    contentWasSet_ = other.contentWasSet_;
    literal_ = other.literal_;
}

void TreeNode::setCdata(bool literal) {
    if (literal == literal_) return;
    literal_ = literal;
    if (literal) {
        xmlEntityDecodeFrom(content_);
    } else {
        escapeXml(content_);
    }
}

bool TreeNode::contentIsBase64() const {
    return contentWasSet_ && isBase64(content_);
}

bool TreeNode::contentMatches(std::string_view pattern, bool caseSensitive) const {
    return contentWasSet_ && vnMatchesWildcard(content_, storedForm(pattern, literal_), caseSensitive);
}

bool TreeNode::contentEquals(std::string_view text, bool caseSensitive) const {
    if (text.size() > content_.size()) return false;
    const std::string stored = storedForm(text, literal_);
    return caseSensitive ? content_ == stored : equalsIgnoreCase(content_, stored);
}

const std::string* TreeNode::getAttributeValueByName(std::string_view name) const {
    return attributes_.getAttributeValueByName(name);
}

void TreeNode::addAttribute(std::string_view name, std::string_view value) {
    // Either view may lie in the attribute that is about to be removed.
    XmlAttribute attribute{std::string(name), std::string(value)};
    // A blank, quote or bracket would end the name when written and let the rest add attributes of its own.
    keepXmlNameChars(attribute.name);
    attributes_.removeAttribute(attribute.name);
    attributes_.addAttribute(std::move(attribute.name), std::move(attribute.value));
}

void TreeNode::appendAttribute(std::string_view name, std::string value) {
    std::string legalName(name);
    keepXmlNameChars(legalName);
    prefixNameStartingWithDigit(legalName);
    attributes_.addAttribute(std::move(legalName), std::move(value));
}

void TreeNode::copyAttributesFrom(const TreeNode& other) {
    if (&other == this) return;
    attributes_.removeAllAttributes();
    for (const XmlAttribute& attribute : other.attributes_) appendAttribute(attribute.name, attribute.value);
}

size_t TreeNode::getIndexInParent() const {
    if (!prevSibling_) return 0;
    const std::vector<TreeNode*>& siblings = parent_->children_;
    if (!nextSibling_) return siblings.size() - 1;
    return std::find(siblings.begin(), siblings.end(), this) - siblings.begin();
}

bool TreeNode::isAncestorOf(const TreeNode& node) const {
    if (children_.empty() || document_ != node.document_) return false;
    for (const TreeNode* above = node.parent_; above; above = above->parent_) {
        if (above == this) return true;
    }
    return false;
}

TreeNode* TreeNode::getChildWithTag(std::string_view tag) const {
    return firstOf(children_, [&](const TreeNode& child) { return child.tagMatches(tag); });
}

TreeNode* TreeNode::getChildWithTag(std::string_view tag, const XmlAttribute& attribute) const {
    return firstOf(children_, [&](const TreeNode& child) {
        return child.tagMatches(tag) && child.attributes_.hasAttrWithValue(attribute.name, attribute.value);
    });
}

TreeNode* TreeNode::getNthChildWithTag(size_t n, std::string_view tag) const {
    const bool resumes = cursor_ && cursor_->n <= n && cursor_->tag == tag;
    size_t seen = resumes ? cursor_->n : 0;
    for (size_t index = resumes ? cursor_->index : 0; index < children_.size(); ++index) {
        if (!children_[index]->tagMatches(tag) || seen++ < n) continue;
        if (index >= kFewChildren) {
            if (!cursor_) cursor_ = std::make_unique<ChildCursor>();
            *cursor_ = {std::string(tag), n, index};
        }
        return children_[index];
    }
    return nullptr;
}

size_t TreeNode::numChildrenHavingTag(std::string_view tag) const {
    return std::count_if(children_.begin(), children_.end(), [&](TreeNode* child) { return child->tagMatches(tag); });
}

TreeNode* TreeNode::getChildWithAttr(std::string_view tag, std::string_view attrName,
                                     std::string_view valuePattern) const {
    return firstOf(children_, [&](const TreeNode& child) {
        return child.tagMatches(tag) && child.attributes_.hasAttrMatching(attrName, true, valuePattern);
    });
}

TreeNode* TreeNode::getChildWithContent(std::string_view content) const {
    return firstOf(children_, [&](const TreeNode& child) { return child.contentEquals(content); });
}

TreeNode* TreeNode::getChildExact(std::string_view tag, std::string_view content) const {
    return firstOf(children_, [&](const TreeNode& child) { return child.tag_ == tag && child.contentEquals(content); });
}

TreeNode* TreeNode::findNextRecord(std::string_view tag, std::string_view contentPattern) {
    for (TreeNode* record = this; record; record = record->nextSibling_) {
        const TreeNode* key = record->getChildWithTag(tag);
        if (key && key->contentMatches(contentPattern)) return record;
    }
    return nullptr;
}

}  // namespace vantrel
