// Searching and gathering over a whole subtree, its top node included.
#pragma once

#include <span>

#include "core/data_buffer.h"
#include "xml/tree_node.h"

namespace vantrel {

class LogBase;

// The first match in breadth-first order behind `after`, or from the start when that is null. Patterns are
// case-sensitive, with "*" for any run of characters.

TreeNode* searchForTag(TreeNode& top, const TreeNode* after, std::string_view tag);
/// Without a tag any element will do. `caseSensitive` is about the attribute's name.
TreeNode* searchForAttribute(TreeNode& top, const TreeNode* after, std::optional<std::string_view> tag,
                             std::string_view attrName, bool caseSensitive, std::string_view valuePattern);
/// The tag must be exactly the one given.
TreeNode* searchForContent(TreeNode& top, const TreeNode* after, std::string_view tag, std::string_view pattern);
TreeNode* searchAllForContent(TreeNode& top, const TreeNode* after, std::string_view pattern);

// The decoded contents of the nodes with exactly that tag, or of all for "" and "*". Nothing below a node whose tag
// is among the "|"-separated `skipTags` is visited.

std::string accumulateTagContentDepthFirst(TreeNode& top, std::string_view tag, std::string_view skipTags,
                                           std::string_view separator = " ");
std::string accumulateTagContentBreadthFirst(TreeNode& top, std::string_view tag, std::string_view skipTags);

/// Appends the base64 contents, decoded, in breadth-first order. A node with src="ext" holds an index into
/// `externals` instead, which keeps large signed content out of the XML.
bool collectBase64Content(TreeNode& top, DataBuffer& out, std::span<const DataBuffer> externals = {});

/// A Signature or AuthSignature element with a SignedInfo and a SignatureValue.
bool isSignatureNode(const TreeNode& node);
std::vector<TreeNode*> findSignatures(TreeNode& top, LogBase& log);

}  // namespace vantrel
