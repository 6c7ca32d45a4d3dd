// The two orders in which a subtree is visited. Neither recurses.
#pragma once

#include <vector>

#include "xml/tree_node.h"

namespace vantrel {

/// The first node after the subtree of `node` that still lies below `top`, or null.
inline TreeNode* nextAfterSubtree(const TreeNode& node, const TreeNode& top) {
    for (const TreeNode* passed = &node; passed != &top; passed = passed->getParent()) {
        if (TreeNode* sibling = passed->getNextSibling()) return sibling;
    }
    return nullptr;
}

/// The node whose start tag follows that of `node` within `top`, or null.
inline TreeNode* nextInDocumentOrder(const TreeNode& node, const TreeNode& top) {
    return node.getNumChildren() > 0 ? node.getFirstChild() : nextAfterSubtree(node, top);
}

enum class WalkStep { kContinue, kSkipChildren, kStop };

/// Visits `top`, its children, its grandchildren and so on. Returns the node at which `visit` said to stop, or null.
template <class Visitor>
TreeNode* walkBreadthFirst(TreeNode& top, Visitor visit) {
    std::vector<const TreeNode*> parents;
    const auto stopsAt = [&](TreeNode& node) {
        const WalkStep step = visit(node);
        if (step == WalkStep::kContinue && node.getNumChildren() > 0) parents.push_back(&node);
        return step == WalkStep::kStop;
    };
    if (stopsAt(top)) return &top;
    for (size_t next = 0; next < parents.size(); ++next) {
        for (TreeNode* child : parents[next]->children()) {
            if (stopsAt(*child)) return child;
        }
    }
    return nullptr;
}

}  // namespace vantrel
