// Adding, removing and moving nodes, and the handle counts that move with them.
#include <algorithm>
#include <bit>
#include <mutex>

#include "xml/tree_node.h"
#include "xml/tree_walk.h"

namespace vantrel {
namespace {

/// Room for this many is made at once, which spares most elements any regrowing.
constexpr size_t kUsualChildren = 4;

/// Guards the document pointer of nodes on which a handle stands: a thread reads it to learn which lock to take.
std::mutex documentPointerMutex;

}  // namespace

std::unique_ptr<TreeNode> TreeNode::createNewObject(std::string_view tag) {
    std::unique_ptr<TreeNode> node(new TreeNode);
    node->setTag(tag);
    return node;
}

TreeNode::~TreeNode() {
    // Frees the leaves first, so that no depth of nesting makes destructors recurse.
    TreeNode* node = this;
    while (node != this || !children_.empty()) {
        while (!node->children_.empty()) node = node->children_.back();
        const std::unique_ptr<TreeNode> leaf(node);
        node = leaf->parent_;
        node->children_.pop_back();
    }
}

std::shared_ptr<VantrelCritSec> TreeNode::documentLock() const {
    const std::lock_guard guard(documentPointerMutex);
    return document_->lock_;
}

size_t TreeNode::moveToDocument(TreeInfo& document) {
    size_t handles = 0;
    for (TreeNode* node = this; node; node = nextInDocumentOrder(*node, *this)) {
        std::unique_lock guard(documentPointerMutex, std::defer_lock);
        if (node->refCount_ > 0) guard.lock();
        node->document_ = &document;
        handles += node->refCount_;
    }
    return handles;
}

size_t TreeNode::sumRefCounts() {
    size_t handles = 0;
    for (TreeNode* node = this; node; node = nextInDocumentOrder(*node, *this)) handles += node->refCount_;
    return handles;
}

TreeNode& TreeNode::insertChildAt(size_t index, std::unique_ptr<TreeNode> owned) {
    index = std::min(index, children_.size());
    if (index < children_.size()) cursor_.reset();
    children_.reserve(kUsualChildren);
    children_.insert(children_.begin() + index, owned.get());

    TreeNode& child = *owned.release();
    child.parent_ = this;
    child.prevSibling_ = index > 0 ? children_[index - 1] : nullptr;
    child.nextSibling_ = getChild(index + 1);
    if (child.prevSibling_) child.prevSibling_->nextSibling_ = &child;
    if (child.nextSibling_) child.nextSibling_->prevSibling_ = &child;
    if (!child.document_) child.document_ = document_;
    return child;
}

TreeNode& TreeNode::newChild(std::string_view tag) {
    return insertChildAt(children_.size(), createNewObject(tag));
}

TreeNode& TreeNode::createChildAt(size_t index, std::string_view tag, std::string_view content) {
    TreeNode& child = insertChildAt(index, createNewObject(tag));
    child.setContent(content);
    return child;
}

TreeNode& TreeNode::newChildWithContent(std::string_view tag, std::string_view content) {
    size_t index = children_.size();
    if (const size_t comma = tag.find(','); comma != tag.npos) {
        const std::string_view predecessor = tag.substr(0, comma);
        if (predecessor == "*") {
            index = 0;
        } else if (const TreeNode* sibling = getChildWithTag(predecessor)) {
            index = sibling->getIndexInParent() + 1;
        }
        tag.remove_prefix(comma + 1);
    }
    return createChildAt(index, tag, content);
}

TreeNode& TreeNode::insertChildSorted(std::string_view tag, std::string_view content) {
    const auto successor = std::find_if(children_.begin(), children_.end(), [&](const TreeNode* child) {
        return child->tag_ == tag ? child->content_ > content : child->tag_ > tag;
    });
    return createChildAt(successor - children_.begin(), tag, content);
}

TreeNode& TreeNode::getOrCreateChild(std::string_view tag, const XmlAttribute* attribute) {
    if (TreeNode* child = attribute ? getChildWithTag(tag, *attribute) : getChildWithTag(tag)) return *child;
    TreeNode& child = insertChildSorted(tag, "");
    if (attribute) child.appendAttribute(attribute->name, attribute->value);
    return child;
}

void TreeNode::reorderChildren(std::vector<TreeNode*> children) {
    children_ = std::move(children);
    cursor_.reset();
    for (size_t index = 0; index < children_.size(); ++index) {
        TreeNode& child = *children_[index];
        child.parent_ = this;
        child.prevSibling_ = index > 0 ? children_[index - 1] : nullptr;
        child.nextSibling_ = getChild(index + 1);
    }
}

std::unique_ptr<TreeNode> TreeNode::cutOut() {
    if (!parent_) return std::move(document_->root_);
    parent_->children_.erase(parent_->children_.begin() + getIndexInParent());
    parent_->cursor_.reset();
    if (prevSibling_) prevSibling_->nextSibling_ = nextSibling_;
    if (nextSibling_) nextSibling_->prevSibling_ = prevSibling_;
    parent_ = prevSibling_ = nextSibling_ = nullptr;
    return std::unique_ptr<TreeNode>(this);
}

void TreeNode::discard(std::span<TreeNode* const> subtrees) {
    size_t handlesGone = 0;
    for (TreeNode* top : subtrees) {
        std::unique_ptr<TreeNode> subtree(top);
        top->parent_ = top->prevSibling_ = top->nextSibling_ = nullptr;
        if (top->sumRefCounts() > 0) {
            handlesGone += TreeInfo::createNewObject(std::move(subtree), document_->lock_).refCount_;
        }
    }
    document_->release(handlesGone);
}

void TreeNode::detachFromTree() {
    TreeNode* parent = parent_;
    if (!parent) return;
    TreeNode* const subtree = cutOut().release();
    parent->discard({&subtree, 1});
}

void TreeNode::removeChildAt(size_t index) {
    if (TreeNode* child = getChild(index)) child->detachFromTree();
}

void TreeNode::removeChildrenWithTag(std::string_view tag) {
    removeChildrenIf([tag](const TreeNode& child) { return child.tagMatches(tag); });
}

void TreeNode::removeChildrenWithContent(std::string_view content) {
    removeChildrenIf([content](const TreeNode& child) { return child.contentEquals(content); });
}

void TreeNode::removeAllChildren() {
    removeChildrenIf([](const TreeNode&) { return true; });
}

bool TreeNode::attachTreeAt(size_t index, TreeNode& subtree) {
    if (&subtree == this || subtree.isAncestorOf(*this)) return false;
    TreeInfo& origin = *subtree.document_;
    children_.reserve(std::bit_ceil(children_.size() + 1));  // so that nothing can fail once the subtree is cut out
    insertChildAt(index, subtree.cutOut());
    if (&origin != document_) {
        const size_t handles = subtree.moveToDocument(*document_);
        document_->refCount_ += handles;
        origin.release(handles);
    }
    return true;
}

void TreeNode::swapNode(TreeNode& other) {
    if (&other == this) return;
    std::swap(tag_, other.tag_);
    std::swap(content_, other.content_);
    std::swap(contentWasSet_, other.contentWasSet_);
    std::swap(literal_, other.literal_);
    std::swap(attributes_, other.attributes_);
    tagChanged();
    other.tagChanged();
}

bool TreeNode::swapTree(TreeNode& other) {
    if (&other == this) return true;
    if (isAncestorOf(other) || other.isAncestorOf(*this)) return false;
    swapNode(other);
    std::vector<TreeNode*> given = std::move(children_);
    reorderChildren(std::move(other.children_));
    other.reorderChildren(std::move(given));
    if (document_ == other.document_) return true;

    TreeInfo& here = *document_;
    TreeInfo& there = *other.document_;
    size_t handlesIn = 0;
    size_t handlesOut = 0;
    for (TreeNode* child : children_) handlesIn += child->moveToDocument(here);
    for (TreeNode* child : other.children_) handlesOut += child->moveToDocument(there);
    here.refCount_ += handlesIn;
    there.refCount_ += handlesOut;
    here.release(handlesOut);
    there.release(handlesIn);
    return true;
}

}  // namespace vantrel
