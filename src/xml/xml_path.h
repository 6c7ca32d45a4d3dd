// Tag paths: steps separated by "|" that lead from one node to another.
//
//   tag   tag[2]   tag[i]   [2]   2        a child by tag, by tag and position, or by position (from 0)
//   tag{text}                              the first child, of any tag, with that content
//   ..   ++   --                           the parent, the next and the previous sibling
//   /T/tag   /C/tag,pattern   /A/tag,name,pattern      the first match in the subtree, breadth-first
#pragma once

#include "xml/tree_node.h"

namespace vantrel {

class LogBase;

struct XmlPathContext {
    /// What the index letters of a path stand for.
    int i = 0;
    int j = 0;
    int k = 0;
    /// Where a walk explains itself, nearly always only if the log is verbose. May be null.
    LogBase* log = nullptr;
};

/// The node that the path reaches, or null. An empty path reaches `start`.
TreeNode* navigatePath(TreeNode& start, std::string_view path, const XmlPathContext& context = {});
/// The same, but a tag step that finds no child adds one, and the index "*" stands for 0.
TreeNode* createPath(TreeNode& start, std::string_view path, const XmlPathContext& context = {});
/// Like navigatePath, but a text without "|" and "[" is always a plain tag.
TreeNode* resolvePath(TreeNode& start, std::string_view tagPath, const XmlPathContext& context = {});

struct XmlSplitPath {
    /// Null when the steps lead nowhere.
    TreeNode* node;
    std::string_view lastStep;
    /// The path ended in "]" and was walked whole.
    bool whole = false;
};

/// Walks all steps but the last, unless the path ends in "]".
XmlSplitPath splitTagPath(TreeNode& start, std::string_view tagPath, const XmlPathContext& context = {});

struct XmlPathResult {
    std::string text;
    /// Set by the command "$".
    TreeNode* destination = nullptr;
};

/// Runs a path whose last step is a command: "*" for the content, "(name)" for an attribute, "$" for the node.
std::optional<XmlPathResult> vantrelPath(TreeNode& start, std::string_view path, const XmlPathContext& context = {});

/// The path from the root to the node.
std::string tagPathOf(const TreeNode& node);

// Reading and writing at a path

/// The decoded content; nothing when the path leads nowhere.
std::optional<std::string> getChildContentUtf8(TreeNode& start, std::string_view path,
                                               const XmlPathContext& context = {});
/// 0 when the path leads nowhere.
int getChildIntValueUtf8(TreeNode& start, std::string_view path, const XmlPathContext& context = {});
/// True for "true" in any case and for a number other than 0.
bool getChildBoolValueUtf8(TreeNode& start, std::string_view path, const XmlPathContext& context = {});
std::optional<std::string> getChildAttrUtf8(TreeNode& start, std::string_view path, std::string_view attrName,
                                            const XmlPathContext& context = {});

/// Always adds a node for the last step, and adds the missing ones before it. Blanks in the path become "_".
TreeNode* newChildUtf8(TreeNode& start, std::string_view tagPath, std::string_view content,
                       const XmlPathContext& context = {});
/// Sets the content, creating what is missing. False when a step that cannot create finds nothing.
bool updateChildContentUtf8(TreeNode& start, std::string_view path, std::string_view content,
                            const XmlPathContext& context = {});
bool addAttributeAtPath(TreeNode& start, std::string_view path, bool create, std::string_view name,
                        std::string_view value, const XmlPathContext& context = {});
/// Removes all children that the last step names, or the one node of a path that ends in "]". False when the steps
/// lead nowhere or no child has that tag.
bool removeAtPath(TreeNode& start, std::string_view tagPath, const XmlPathContext& context = {});

/// The text trimmed, with its blanks turned into "_".
std::string withBlanksReplaced(std::string_view tagPath);

}  // namespace vantrel
