// Tidying a whole subtree.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

class TreeNode;

/// Removes every node below `top` that has exactly that tag, with its subtree, and counts them.
size_t pruneTag(TreeNode& top, std::string_view tag);

/// Removes the attribute from `top` and all below it, and counts the nodes that had it.
size_t pruneAttribute(TreeNode& top, std::string_view name);

/// Applies the keywords that `options` contains in any case: ContentTrimEnds, ContentTrimInside, AttrTrimEnds,
/// AttrTrimInside, RemoveCtrl, LowercaseAttrs and LowercaseTags.
void scrubTree(TreeNode& top, std::string_view options);

}  // namespace vantrel
