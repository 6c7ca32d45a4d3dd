// One XML element: a tag, one text content, attributes and children.
#pragma once

#include <memory>
#include <span>

#include "xml/tree_info.h"

namespace vantrel {

/// A node belongs to its parent, and a root to its document; start with an XmlHandle. Where several threads share a
/// document, they hold its lock around every operation. Wherever a "tag" is looked for, "*:x" matches x under any
/// prefix unless the comment says "exactly".
class TreeNode {
public:
    TreeNode(const TreeNode&) = delete;
    ~TreeNode();

    // Tag

    const std::string& getTag() const { return tag_; }
    /// Keeps only the characters that a name may hold.
    void setTag(std::string_view tag);
    void prefixTagStartingWithDigit();
    bool tagEquals(std::string_view tag) const { return tag_ == tag; }
    bool tagMatches(std::string_view pattern, bool caseInsensitive = false) const;

    // Content. It is stored escaped, or as it is when the node is marked CDATA.

    /// With the five predefined entities decoded.
    std::string getContent() const;
    void appendDecodedContent(std::string& out) const;
    const std::string& getRawContent() const { return content_; }
    int getContentInt() const;
    bool hasContent() const { return !content_.empty(); }
    void setContent(std::string_view text);
    void appendContent(std::string_view text);
    /// Takes text that is already in the stored form.
    void setRawContent(std::string stored);
    /// Appends the stored form to `out` and wipes it here. For key material.
    void takeContent(std::string& out);
    /// Copies the CDATA mark too.
    void copyContentFrom(const TreeNode& other);
    bool getCdataFlag() const { return literal_; }
    void setCdata(bool literal);

    // A node that never had content is not base64 and matches no pattern.
    bool contentIsBase64() const;
    bool contentMatches(std::string_view pattern, bool caseSensitive = true) const;
    bool contentEquals(std::string_view text, bool caseSensitive = true) const;

    // Attributes

    const AttributeSet& attributes() const { return attributes_; }
    AttributeSet& attributes() { return attributes_; }
    /// Null when the node has no attribute of that name.
    const std::string* getAttributeValueByName(std::string_view name) const;
    bool hasAttribute(std::string_view name) const { return attributes_.hasAttribute(name); }
    /// Replaces the attributes of that name by one at the end. The name is stored as given, but for the bytes that
    /// cannot be in a name.
    void addAttribute(std::string_view name, std::string_view value);
    /// Makes the name a legal one and appends the attribute, even beside another of that name.
    void appendAttribute(std::string_view name, std::string value);
    void copyAttributesFrom(const TreeNode& other);

    // Navigation. Each gives null where there is no such node.

    TreeInfo& document() const { return *document_; }
    TreeNode& getRoot() const { return document_->root(); }
    TreeNode* getParent() const { return parent_; }
    TreeNode* getNextSibling() const { return nextSibling_; }
    TreeNode* getPrevSibling() const { return prevSibling_; }
    std::span<TreeNode* const> children() const { return children_; }
    size_t getNumChildren() const { return children_.size(); }
    TreeNode* getChild(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    TreeNode* getFirstChild() const { return getChild(0); }
    TreeNode* getLastChild() const { return children_.empty() ? nullptr : children_.back(); }
    /// 0 for a root.
    size_t getIndexInParent() const;
    /// A node is not its own ancestor.
    bool isAncestorOf(const TreeNode& node) const;

    // Finding direct children

    TreeNode* getChildWithTag(std::string_view tag) const;
    /// The child must also have that attribute with exactly that value.
    TreeNode* getChildWithTag(std::string_view tag, const XmlAttribute& attribute) const;
    /// Counts from 0. A loop over n takes constant time for each step.
    TreeNode* getNthChildWithTag(size_t n, std::string_view tag) const;
    size_t numChildrenHavingTag(std::string_view tag) const;
    TreeNode* getChildWithAttr(std::string_view tag, std::string_view attrName, std::string_view valuePattern) const;
    TreeNode* getChildWithContent(std::string_view content) const;
    /// The first child with exactly that tag and that content.
    TreeNode* getChildExact(std::string_view tag, std::string_view content) const;
    /// This node or the first later sibling whose first child with the tag has content that matches.
    TreeNode* findNextRecord(std::string_view tag, std::string_view contentPattern);

    // Adding children

    TreeNode& newChild(std::string_view tag);
    /// The tag "a,b" puts a new b after the first a, and "*,b" puts it first.
    TreeNode& newChildWithContent(std::string_view tag, std::string_view content);
    /// An index beyond the end appends.
    TreeNode& createChildAt(size_t index, std::string_view tag, std::string_view content);
    /// Keeps the children in the order of their tags, then of their contents.
    TreeNode& insertChildSorted(std::string_view tag, std::string_view content);
    /// The first child with the tag, and with the attribute if one is given; otherwise a new one in sorted position.
    TreeNode& getOrCreateChild(std::string_view tag, const XmlAttribute* attribute = nullptr);

    // Removing and moving. A removed subtree in which a handle stands lives on as a document of its own; any other
    // is destroyed, and so is a document that is left without a handle.

    void removeChildAt(size_t index);
    void removeChildrenWithTag(std::string_view tag);
    void removeChildrenWithContent(std::string_view content);
    void removeAllChildren();
    /// Removes, in one pass, the children that `isUnwanted` picks, and counts them.
    template <class Predicate>
    size_t removeChildrenIf(Predicate isUnwanted) {
        std::vector<TreeNode*> kept, removed;
        for (TreeNode* child : children_) (isUnwanted(*child) ? removed : kept).push_back(child);
        if (removed.empty()) return 0;
        reorderChildren(std::move(kept));
        discard(removed);
        return removed.size();
    }
    /// Removes this node from its parent. A root stays as it is.
    void detachFromTree();
    /// Moves `subtree` here from this or another document. Refuses this node itself and its ancestors.
    bool attachTreeAt(size_t index, TreeNode& subtree);
    bool appendTree(TreeNode& subtree) { return attachTreeAt(children_.size(), subtree); }
    /// Takes the present children in another order.
    void reorderChildren(std::vector<TreeNode*> children);
    /// Exchanges tag, content and attributes.
    void swapNode(TreeNode& other);
    /// Exchanges the children too. Refuses when one node lies below the other.
    bool swapTree(TreeNode& other);

private:
    friend class TreeInfo;
    friend class XmlHandle;
    friend class XmlParser;

    /// Where the last search for an n-th child ended.
    struct ChildCursor {
        std::string tag;
        size_t n = 0;
        size_t index = 0;
    };

    TreeNode() = default;
    static std::unique_ptr<TreeNode> createNewObject(std::string_view tag);

    TreeNode& insertChildAt(size_t index, std::unique_ptr<TreeNode> child);
    /// Takes this node from its parent or, for a root, from its document.
    std::unique_ptr<TreeNode> cutOut();
    /// Disposes of former children.
    void discard(std::span<TreeNode* const> subtrees);
    /// Points the subtree at `document` and returns the number of handles in it.
    size_t moveToDocument(TreeInfo& document);
    size_t sumRefCounts();
    void tagChanged();
    /// The lock of the node's document at this moment. Needs no lock itself, but a handle must stand on the node.
    std::shared_ptr<VantrelCritSec> documentLock() const;

    std::string tag_;
    std::string content_;
    AttributeSet attributes_;
    std::vector<TreeNode*> children_;  // owned
    TreeInfo* document_ = nullptr;
    TreeNode* parent_ = nullptr;
    TreeNode* nextSibling_ = nullptr;
    TreeNode* prevSibling_ = nullptr;
    mutable std::unique_ptr<ChildCursor> cursor_;
    uint32_t refCount_ = 0;
    bool literal_ = false;
    bool contentWasSet_ = false;
};

}  // namespace vantrel
