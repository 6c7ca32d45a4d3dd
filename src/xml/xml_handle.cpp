#include "xml/xml_handle.h"

#include <utility>

namespace vantrel {

XmlHandle::XmlHandle(std::string_view rootTag) {
    std::unique_ptr<TreeNode> root = TreeNode::createNewObject(rootTag);
    root->refCount_ = 1;
    node_ = &TreeInfo::createNewObject(std::move(root), std::make_shared<VantrelCritSec>()).root();
}

XmlHandle::XmlHandle(TreeNode& node) : node_(&node) {
    const XmlDocumentLock lock(*this);
    ++node_->refCount_;
    ++node_->document_->refCount_;
}

XmlHandle::XmlHandle(const XmlHandle& other) {
    if (other) *this = XmlHandle(*other);
}

XmlHandle::XmlHandle(XmlHandle&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}

XmlHandle& XmlHandle::operator=(XmlHandle other) noexcept {
    std::swap(node_, other.node_);
    return *this;
}

XmlHandle::~XmlHandle() {
    if (!node_) return;
    const XmlDocumentLock lock(*this);
    --node_->refCount_;
    node_->document_->release(1);
}

bool XmlHandle::moveTo(TreeNode* node) {
    if (!node) return false;
    ++node->refCount_;
    --node_->refCount_;
    node_ = node;
    return true;
}

XmlDocumentLock::XmlDocumentLock(const XmlHandle& handle) : lock_(handle.documentLock()) {
    while (true) {
        lock_->lock();
        std::shared_ptr<VantrelCritSec> current = handle.documentLock();
        if (current == lock_) return;
        lock_->unlock();  // the node moved to another document while this thread waited
        lock_ = std::move(current);
    }
}

}  // namespace vantrel
