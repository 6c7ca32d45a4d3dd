// Xml: reading, adding, removing and moving children.
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "core/string_edit.h"
#include "xml/tree_search.h"

namespace vantrel {
namespace {

constexpr int kAtEnd = -1;

std::string_view tagOf(const TreeNode* node) {
    return node ? node->getTag() : std::string_view();
}

bool appendContentOf(const TreeNode* node, std::string& out) {
    if (node) node->appendDecodedContent(out);
    return node != nullptr;
}

}  // namespace

std::string_view ClsXml::GetChildTag(int index) {
    Call call(*this, "GetChildTag");
    return tagOf(node().getChild(index));
}

std::string_view ClsXml::GetChildTagByIndex(int index) {
    Call call(*this, "GetChildTagByIndex");
    return tagOf(node().getChild(index));
}

bool ClsXml::GetChildContentByIndex(int index, std::string& out) {
    Call call(*this, "GetChildContentByIndex");
    return appendContentOf(node().getChild(index), out);
}

bool ClsXml::GetChildContent(Text tagPath, std::string& out) {
    Call call(*this, "GetChildContent");
    return appendContentOf(navigatePath(node(), tagPath, quietPathContext()), out);
}

bool ClsXml::GetChildContentSb(Text tagPath, ClsStringBuilder& builder) {
    Call call(*this, "GetChildContentSb");
    return appendContentOf(navigatePath(node(), tagPath, quietPathContext()), builder.text.getUtf8Sb_rw());
}

int ClsXml::GetChildIntValue(Text tagPath) {
    Call call(*this, "GetChildIntValue");
    return getChildIntValueUtf8(node(), tagPath, quietPathContext());
}

bool ClsXml::GetChildBoolValue(Text tagPath) {
    Call call(*this, "GetChildBoolValue");
    return getChildBoolValueUtf8(node(), tagPath, quietPathContext());
}

bool ClsXml::GetChildAttrValue(Text tagPath, Text attrName, std::string& out) {
    Call call(*this, "GetChildAttrValue");
    std::optional<std::string> value = getChildAttrUtf8(node(), tagPath, attrName, pathContext());
    if (value) out = std::move(*value);
    return value.has_value();
}

Ref<ClsXml> ClsXml::GetChildWithTag(Text tagPath) {
    Call call(*this, "GetChildWithTag");
    return wrapNode(resolvePath(node(), trimmed(tagPath), pathContext()));
}

Ref<ClsXml> ClsXml::GetChildWithContent(Text content) {
    Call call(*this, "GetChildWithContent");
    return wrapNode(node().getChildWithContent(content));
}

Ref<ClsXml> ClsXml::GetChildWithAttr(Text tagPath, Text attrName, Text attrValue) {
    Call call(*this, "GetChildWithAttr");
    const auto [reached, tag, whole] = splitTagPath(node(), tagPath, pathContext());
    if (!reached) return nullptr;
    if (!whole) return wrapNode(reached->getChildWithAttr(tag, attrName, attrValue));
    return reached->attributes().hasAttrWithValue(attrName, attrValue) ? wrapNode(reached) : nullptr;
}

Ref<ClsXml> ClsXml::GetChildExact(Text tag, Text content) {
    Call call(*this, "GetChildExact");
    return wrapNode(node().getChildExact(tag, content));
}

bool ClsXml::HasChildWithTag(Text tagPath) {
    Call call(*this, "HasChildWithTag");
    const auto [reached, tag, whole] = splitTagPath(node(), tagPath, pathContext());
    return reached && (whole || reached->getChildWithTag(tag));
}

bool ClsXml::HasChildWithContent(Text content) {
    Call call(*this, "HasChildWithContent");
    return node().getChildWithContent(content) != nullptr;
}

bool ClsXml::HasChildWithTagAndContent(Text tagPath, Text content) {
    Call call(*this, "HasChildWithTagAndContent");
    const auto [reached, tag, whole] = splitTagPath(node(), tagPath, pathContext());
    if (!reached) return false;
    return whole ? reached->contentEquals(content) : reached->getChildExact(tag, content) != nullptr;
}

bool ClsXml::ChildContentMatches(Text tagPath, Text pattern, bool caseSensitive) {
    Call call(*this, "ChildContentMatches");
    const TreeNode* reached = resolvePath(node(), trimmed(tagPath), pathContext());
    return reached && reached->contentMatches(pattern, caseSensitive);
}

int ClsXml::NumChildrenHavingTag(Text tagPath) {
    Call call(*this, "NumChildrenHavingTag");
    const auto [reached, tag, whole] = splitTagPath(node(), tagPath, pathContext());
    if (!reached) return 0;
    return whole ? 1 : static_cast<int>(reached->numChildrenHavingTag(tag));
}

Ref<ClsXml> ClsXml::NewChild(Text tagPath, Text content) {
    Call call(*this, "NewChild");
    return wrapNode(newChildUtf8(node(), tagPath, content, pathContext()));
}

void ClsXml::NewChild2(Text tagPath, Text content) {
    Call call(*this, "NewChild2");
    newChildUtf8(node(), tagPath, content, pathContext());
}

void ClsXml::NewChildInt2(Text tagPath, int value) {
    Call call(*this, "NewChildInt2");
    newChildUtf8(node(), tagPath, std::to_string(value), pathContext());
}

Ref<ClsXml> ClsXml::NewChildBefore(int index, Text tag, Text content) {
    Call call(*this, "NewChildBefore");
    index = std::max(index, 0);
    if (index > get_NumChildren()) return wrapNode(newChildUtf8(node(), tag, content, pathContext()));
    return wrapNode(&node().createChildAt(index, withBlanksReplaced(tag), content));
}

Ref<ClsXml> ClsXml::NewChildAfter(int index, Text tag, Text content) {
    Call call(*this, "NewChildAfter");
    index = std::max(index, 0);
    if (index >= get_NumChildren() - 1) return wrapNode(newChildUtf8(node(), tag, content, pathContext()));
    return wrapNode(&node().createChildAt(index + 1, withBlanksReplaced(tag), content));
}

void ClsXml::UpdateChildContent(Text tagPath, Text value) {
    Call call(*this, "UpdateChildContent");
    updateChildContentUtf8(node(), tagPath, value, pathContext());
}

void ClsXml::UpdateChildContentInt(Text tagPath, int value) {
    Call call(*this, "UpdateChildContentInt");
    updateChildContentUtf8(node(), tagPath, std::to_string(value), pathContext());
}

void ClsXml::AddToChildContent(Text tag, int amount) {
    Call call(*this, "AddToChildContent");
    if (TreeNode* child = node().getChildWithTag(tag)) {
        child->setContent(sumText(child->getContentInt(), amount));
    } else {
        newChildUtf8(node(), tag, std::to_string(amount), pathContext());
    }
}

Ref<ClsXml> ClsXml::FindOrAddNewChild(Text tagPath) {
    Call call(*this, "FindOrAddNewChild");
    TreeNode* existing = resolvePath(node(), trimmed(tagPath), pathContext());
    return wrapNode(existing ? existing : newChildUtf8(node(), tagPath, "", pathContext()));
}

void ClsXml::RemoveChild(Text tagPath) {
    Call call(*this, "RemoveChild");
    if (removeAtPath(node(), tagPath, pathContext())) return;
    call.log().LogData("tagPath", tagPath);
    call.log().LogError("No element found at tagPath");
}

void ClsXml::RemoveChildByIndex(int index) {
    Call call(*this, "RemoveChildByIndex");
    node().removeChildAt(index);
}

void ClsXml::RemoveChildWithContent(Text content) {
    Call call(*this, "RemoveChildWithContent");
    node().removeChildrenWithContent(content);
}

void ClsXml::RemoveAllChildren() {
    Call call(*this, "RemoveAllChildren");
    node().removeAllChildren();
}

Ref<ClsXml> ClsXml::extract(TreeNode* found) const {
    Ref<ClsXml> extracted = wrapNode(found);
    if (found) found->detachFromTree();
    return extracted;
}

Ref<ClsXml> ClsXml::ExtractChildByIndex(int index) {
    Call call(*this, "ExtractChildByIndex");
    return extract(node().getChild(index));
}

Ref<ClsXml> ClsXml::ExtractChildByName(Text tagPath, Text attrName, Text attrValue) {
    Call call(*this, "ExtractChildByName");
    const auto [reached, tag, whole] = splitTagPath(node(), trimmed(tagPath), pathContext());
    if (!reached) return nullptr;
    attrName = trimmed(attrName);
    if (attrName.empty()) return extract(whole ? reached : reached->getChildWithTag(tag));
    if (whole) return reached->hasAttribute(attrName) ? extract(reached) : nullptr;
    return extract(searchForAttribute(*reached, nullptr, tag, attrName, true, attrValue));
}

void ClsXml::RemoveFromTree() {
    Call call(*this, "RemoveFromTree");
    node().detachFromTree();
}

bool ClsXml::SwapNode(ClsXml& other) {
    Call call(*this, "SwapNode");
    node().swapNode(other.node());
    return true;
}

bool ClsXml::SwapTree(ClsXml& other) {
    Call call(*this, "SwapTree");
    return node().swapTree(other.node());
}

bool ClsXml::insertChildTreeAt(int64_t index, ClsXml& tree) {
    if (index == kAtEnd) return node().appendTree(tree.node());
    return node().attachTreeAt(std::max<int64_t>(index, 0), tree.node());
}

bool ClsXml::AddChildTree(ClsXml& tree) {
    Call call(*this, "AddChildTree");
    return insertChildTreeAt(kAtEnd, tree);
}

void ClsXml::InsertChildTreeBefore(int index, ClsXml& tree) {
    Call call(*this, "InsertChildTreeBefore");
    insertChildTreeAt(index, tree);
}

void ClsXml::InsertChildTreeAfter(int index, ClsXml& tree) {
    Call call(*this, "InsertChildTreeAfter");
    insertChildTreeAt(int64_t{index} + 1, tree);
}

void ClsXml::AddStyleSheet(Text instruction) {
    Call call(*this, "AddStyleSheet");
    document().addStyleSheet(instruction);
}

int ClsXml::RemoveStyleSheet(Text attrName, Text attrValue) {
    Call call(*this, "RemoveStyleSheet");
    return static_cast<int>(document().removeStyleSheet(attrName, attrValue));
}

}  // namespace vantrel
