// An XML document: its root element, its prolog and what all its nodes share.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/crit_sec.h"
#include "xml/attribute_set.h"

namespace vantrel {

class TreeNode;

/// A document lives for as long as an XmlHandle stands on one of its nodes.
class TreeInfo {
public:
    TreeInfo(const TreeInfo&) = delete;
    ~TreeInfo();

    TreeNode& root() const { return *root_; }
    /// Documents are numbered from 100 in the order of their creation.
    uint32_t treeId() const { return treeId_; }

    /// Null when the declaration has no such attribute.
    const std::string* getDocEncoding() const { return declaration.getAttributeValueByName("encoding"); }
    const std::string* getDocStandalone() const { return declaration.getAttributeValueByName("standalone"); }
    // These add version="1.0" first when the declaration lacks a version.
    void setDocEncoding(std::string_view encoding);
    void setDocEncodingIfAbsent(std::string_view encoding);
    void setDocStandalone(std::string_view standalone);

    void addStyleSheet(std::string_view instruction);
    /// Removes the instructions that contain name="value", where "*" stands for any, and counts them.
    size_t removeStyleSheet(std::string_view name, std::string_view value);

    AttributeSet declaration;
    /// Whole xml-stylesheet instructions.
    std::vector<std::string> styleSheets;
    /// All other processing instructions, each followed by a line feed.
    std::string processingInstructions;
    std::string docType;
    bool emitBom = false;
    bool emitCompact = false;

private:
    friend class TreeNode;
    friend class XmlHandle;

    explicit TreeInfo(std::shared_ptr<VantrelCritSec> lock);

    /// Makes a document around a parentless node. It is freed by `release`.
    static TreeInfo& createNewObject(std::unique_ptr<TreeNode> root, std::shared_ptr<VantrelCritSec> lock);
    /// Counts handles that have left, and destroys the document with the last of them.
    void release(size_t handles);
    void setDeclared(std::string_view name, std::string_view value);

    std::unique_ptr<TreeNode> root_;
    /// Shared with the documents that were cut out of this one, so that whoever cuts already holds their lock.
    const std::shared_ptr<VantrelCritSec> lock_;
    const uint32_t treeId_;
    size_t refCount_ = 0;
};

}  // namespace vantrel
