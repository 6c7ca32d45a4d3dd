// The owner of an XML document: a counted position on one of its nodes.
#pragma once

#include "xml/tree_node.h"

namespace vantrel {

/// Keeps its node, and the document around it, alive. Copies stand on the same node. Making, copying and destroying a
/// handle take the document's lock; one handle is used by one thread at a time.
///
///     const XmlHandle key("RSAKeyValue");
///     key->newChildWithContent("Exponent", "AQAB");
///     const std::string text = getXmlUtf8(*key);
class XmlHandle {
public:
    /// Stands nowhere.
    XmlHandle() = default;
    /// Stands on the root of a new document.
    explicit XmlHandle(std::string_view rootTag);
    /// Stands on a node of a document that another handle keeps alive.
    explicit XmlHandle(TreeNode& node);
    XmlHandle(const XmlHandle& other);
    XmlHandle(XmlHandle&& other) noexcept;
    XmlHandle& operator=(XmlHandle other) noexcept;
    ~XmlHandle();

    explicit operator bool() const { return node_ != nullptr; }
    TreeNode& operator*() const { return *node_; }
    TreeNode* operator->() const { return node_; }

    /// Moves to a node of the same document, whose lock the caller holds. Stays and gives false for null.
    bool moveTo(TreeNode* node);

    /// The lock of the document at this moment. Until it is held, another thread may move the node elsewhere.
    std::shared_ptr<VantrelCritSec> documentLock() const { return node_->documentLock(); }

private:
    TreeNode* node_ = nullptr;
};

/// Holds the lock of a handle's document until the end of the scope, even if the document ends first.
class XmlDocumentLock {
public:
    explicit XmlDocumentLock(const XmlHandle& handle);
    XmlDocumentLock(const XmlDocumentLock&) = delete;
    ~XmlDocumentLock() { lock_->unlock(); }

private:
    std::shared_ptr<VantrelCritSec> lock_;
};

}  // namespace vantrel
