#include "api/xml/cls_xml.h"
#include "api/text/cls_string_builder.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_split.h"

namespace vantrel {

Ref<ClsXml> ClsXml::wrapNode(TreeNode* found) const {
    if (!found) return nullptr;
    Ref<ClsXml> other = makeRef<ClsXml>(XmlHandle(*found));
    other->EmitXmlDecl = EmitXmlDecl;
    other->SortCaseInsensitive = SortCaseInsensitive;
    return other;
}

void ClsXml::Clear() {
    Call call(*this, "Clear");
    handle_ = XmlHandle("unnamed");
}

Ref<ClsXml> ClsXml::GetSelf() {
    Call call(*this, "GetSelf");
    return wrapNode(&node());
}

void ClsXml::Copy(ClsXml& other) {
    Call call(*this, "Copy");
    node().setTag(other.node().getTag());
    node().copyContentFrom(other.node());
    node().copyAttributesFrom(other.node());
}

void ClsXml::CopyRef(ClsXml& other) {
    Call call(*this, "CopyRef");
    handle_ = other.handle_;
}

Ref<ClsXml> ClsXml::GetChild(int index) {
    Call call(*this, "GetChild");
    return wrapNode(node().getChild(index));
}

bool ClsXml::GetChild2(int index) {
    Call call(*this, "GetChild2");
    return handle_.moveTo(node().getChild(index));
}

Ref<ClsXml> ClsXml::FirstChild() {
    Call call(*this, "FirstChild");
    return wrapNode(node().getFirstChild());
}

bool ClsXml::FirstChild2() {
    Call call(*this, "FirstChild2");
    return handle_.moveTo(node().getFirstChild());
}

Ref<ClsXml> ClsXml::LastChild() {
    Call call(*this, "LastChild");
    return wrapNode(node().getLastChild());
}

bool ClsXml::LastChild2() {
    Call call(*this, "LastChild2");
    return handle_.moveTo(node().getLastChild());
}

Ref<ClsXml> ClsXml::NextSibling() {
    Call call(*this, "NextSibling");
    return wrapNode(node().getNextSibling());
}

bool ClsXml::NextSibling2() {
    Call call(*this, "NextSibling2");
    return handle_.moveTo(node().getNextSibling());
}

Ref<ClsXml> ClsXml::PreviousSibling() {
    Call call(*this, "PreviousSibling");
    return wrapNode(node().getPrevSibling());
}

bool ClsXml::PreviousSibling2() {
    Call call(*this, "PreviousSibling2");
    return handle_.moveTo(node().getPrevSibling());
}

Ref<ClsXml> ClsXml::GetParent() {
    Call call(*this, "GetParent");
    return wrapNode(node().getParent());
}

bool ClsXml::GetParent2() {
    Call call(*this, "GetParent2");
    return handle_.moveTo(node().getParent());
}

Ref<ClsXml> ClsXml::GetRoot() {
    Call call(*this, "GetRoot");
    return wrapNode(&node().getRoot());
}

void ClsXml::GetRoot2() {
    Call call(*this, "GetRoot2");
    handle_.moveTo(&node().getRoot());
}

Ref<ClsXml> ClsXml::GetNthChildWithTag(Text tagPath, int n) {
    Call call(*this, "GetNthChildWithTag");
    const auto [reached, tag, whole] = splitTagPath(node(), tagPath, pathContext());
    return wrapNode(reached && !whole ? reached->getNthChildWithTag(n, tag) : reached);
}

bool ClsXml::GetNthChildWithTag2(Text tag, int n) {
    Call call(*this, "GetNthChildWithTag2");
    return handle_.moveTo(node().getNthChildWithTag(n, tag));
}

Ref<ClsXml> ClsXml::FindChild(Text tagPath) {
    Call call(*this, "FindChild");
    return wrapNode(resolvePath(node(), trimmed(tagPath), pathContext()));
}

bool ClsXml::FindChild2(Text tagPath) {
    Call call(*this, "FindChild2");
    return handle_.moveTo(resolvePath(node(), trimmed(tagPath), pathContext()));
}

int ClsXml::TagIndex(Text tagPath) {
    Call call(*this, "TagIndex");
    const TreeNode* reached = resolvePath(node(), tagPath, pathContext());
    return reached ? static_cast<int>(reached->getIndexInParent()) : -1;
}

int ClsXml::NumChildrenAt(Text tagPath) {
    Call call(*this, "NumChildrenAt");
    const TreeNode* reached = navigatePath(node(), tagPath, pathContext());
    return reached ? static_cast<int>(reached->getNumChildren()) : -1;
}

bool ClsXml::VantrelPath(Text path, std::string& out) {
    Call call(*this, "VantrelPath");
    std::optional<XmlPathResult> result = vantrelPath(node(), path, pathContext());
    if (!result) return false;
    out = std::move(result->text);
    handle_.moveTo(result->destination);
    return true;
}

bool ClsXml::UpdateAt(Text tagPath, bool autoCreate, Text value) {
    Call call(*this, "UpdateAt");
    TreeNode* reached = (autoCreate ? createPath : navigatePath)(node(), tagPath, pathContext());
    if (!reached) return call.finish(false);
    reached->setContent(value);
    return true;
}

bool ClsXml::UpdateAttrAt(Text tagPath, bool autoCreate, Text attrName, Text attrValue) {
    Call call(*this, "UpdateAttrAt");
    return addAttributeAtPath(node(), tagPath, autoCreate, attrName, attrValue, pathContext()) || call.finish(false);
}

/// The state holds, for each level down to this node, the index of the child to visit next.
bool ClsXml::NextInTraversal2(ClsStringBuilder& state) {
    Call call(*this, "NextInTraversal2");
    std::vector<uint32_t> indexes;
    for (const Text entry : split(state.text, '|')) indexes.push_back(intValue(entry));
    if (indexes.empty()) indexes.push_back(0);

    while (!handle_.moveTo(node().getChild(indexes.back()))) {
        indexes.pop_back();
        if (indexes.empty()) {
            state.text.clear();
            return false;
        }
        ++indexes.back();
        if (!handle_.moveTo(node().getParent())) return call.log().fail("cannot move up from root.");
    }
    std::string& text = state.text.getUtf8Sb_rw();
    text.clear();
    for (const uint32_t index : indexes) text.append(std::to_string(index)).append("|");
    text += '0';
    return true;
}

}  // namespace vantrel
