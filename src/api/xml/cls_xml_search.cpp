// Xml: searching a subtree and sorting children.
#include "api/xml/cls_xml.h"
#include "core/string_edit.h"
#include "xml/tree_search.h"
#include "xml/tree_sort.h"

namespace vantrel {
namespace {

const TreeNode* nodeOf(const ClsXml* after) {
    return after ? &after->node() : nullptr;
}

TreeNode* findAttribute(TreeNode& top, const ClsXml* after, std::string_view tag, std::string_view attrName,
                        std::string_view valuePattern) {
    tag = trimmed(tag);
    const auto wantedTag = tag.empty() || tag == "*" ? std::nullopt : std::optional(tag);
    return searchForAttribute(top, nodeOf(after), wantedTag, trimmed(attrName), true, valuePattern);
}

}  // namespace

Ref<ClsXml> ClsXml::SearchForTag(ClsXml* after, Text tag) {
    Call call(*this, "SearchForTag");
    return wrapNode(searchForTag(node(), nodeOf(after), trimmed(tag)));
}

bool ClsXml::SearchForTag2(ClsXml* after, Text tag) {
    Call call(*this, "SearchForTag2");
    return handle_.moveTo(searchForTag(node(), nodeOf(after), trimmed(tag)));
}

Ref<ClsXml> ClsXml::SearchForContent(ClsXml* after, Text tag, Text pattern) {
    Call call(*this, "SearchForContent");
    return wrapNode(searchForContent(node(), nodeOf(after), trimmed(tag), pattern));
}

bool ClsXml::SearchForContent2(ClsXml* after, Text tag, Text pattern) {
    Call call(*this, "SearchForContent2");
    return handle_.moveTo(searchForContent(node(), nodeOf(after), trimmed(tag), pattern));
}

Ref<ClsXml> ClsXml::SearchForAttribute(ClsXml* after, Text tag, Text attrName, Text valuePattern) {
    Call call(*this, "SearchForAttribute");
    return wrapNode(findAttribute(node(), after, tag, attrName, valuePattern));
}

bool ClsXml::SearchForAttribute2(ClsXml* after, Text tag, Text attrName, Text valuePattern) {
    Call call(*this, "SearchForAttribute2");
    return handle_.moveTo(findAttribute(node(), after, tag, attrName, valuePattern));
}

Ref<ClsXml> ClsXml::SearchAllForContent(ClsXml* after, Text pattern) {
    Call call(*this, "SearchAllForContent");
    return wrapNode(searchAllForContent(node(), nodeOf(after), pattern));
}

bool ClsXml::SearchAllForContent2(ClsXml* after, Text pattern) {
    Call call(*this, "SearchAllForContent2");
    return handle_.moveTo(searchAllForContent(node(), nodeOf(after), pattern));
}

bool ClsXml::TagContent(Text tag, std::string& out) {
    Call call(*this, "TagContent");
    const TreeNode* found = searchForTag(node(), nullptr, tag);
    if (found) out = found->getContent();
    return found != nullptr;
}

std::string ClsXml::AccumulateTagContent(Text tag, Text skipTags) {
    Call call(*this, "AccumulateTagContent");
    const Text separator = call.log().hasUncommonOption("AccumNoAddSpace") ? "" : " ";
    std::string text = call.log().hasUncommonOption("AccumBreadthFirst")
                           ? accumulateTagContentBreadthFirst(node(), tag, skipTags)
                           : accumulateTagContentDepthFirst(node(), tag, skipTags, separator);
    trim2(text);
    trimInsideSpaces(text);
    return text;
}

Ref<ClsXml> ClsXml::FindNextRecord(Text tagPath, Text pattern) {
    Call call(*this, "FindNextRecord");
    const auto [first, keyTag, whole] = splitTagPath(node(), trimmed(tagPath), pathContext());
    return first && !whole ? wrapNode(first->findNextRecord(keyTag, pattern)) : nullptr;
}

XmlSortOrder ClsXml::sortOrder(bool ascending) const {
    return {.ascending = ascending, .caseInsensitive = SortCaseInsensitive};
}

void ClsXml::SortByTag(bool ascending) {
    Call call(*this, "SortByTag");
    sortByTag(node(), sortOrder(ascending));
}

void ClsXml::SortByContent(bool ascending) {
    Call call(*this, "SortByContent");
    sortByContent(node(), sortOrder(ascending));
}

void ClsXml::SortByAttribute(Text attrName, bool ascending) {
    Call call(*this, "SortByAttribute");
    sortByAttribute(node(), attrName, sortOrder(ascending));
}

void ClsXml::SortByAttributeInt(Text attrName, bool ascending) {
    Call call(*this, "SortByAttributeInt");
    sortByAttributeInt(node(), attrName, sortOrder(ascending));
}

void ClsXml::SortRecordsByContent(Text tag, bool ascending) {
    Call call(*this, "SortRecordsByContent");
    sortRecordsByContent(node(), tag, sortOrder(ascending));
}

void ClsXml::SortRecordsByContentInt(Text tag, bool ascending) {
    Call call(*this, "SortRecordsByContentInt");
    sortRecordsByContentInt(node(), tag, sortOrder(ascending));
}

void ClsXml::SortRecordsByAttribute(Text tag, Text attrName, bool ascending) {
    Call call(*this, "SortRecordsByAttribute");
    sortRecordsByAttribute(node(), tag, attrName, sortOrder(ascending));
}

}  // namespace vantrel
