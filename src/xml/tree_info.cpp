#include "xml/tree_info.h"

#include <atomic>

#include "core/string_edit.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

std::atomic<uint32_t> nextTreeId = 100;

}  // namespace

TreeInfo::TreeInfo(std::shared_ptr<VantrelCritSec> lock) : lock_(std::move(lock)), treeId_(nextTreeId++) {}

TreeInfo::~TreeInfo() = default;

TreeInfo& TreeInfo::createNewObject(std::unique_ptr<TreeNode> root, std::shared_ptr<VantrelCritSec> lock) {
    std::unique_ptr<TreeInfo> document(new TreeInfo(std::move(lock)));
    document->root_ = std::move(root);
    document->refCount_ = document->root_->moveToDocument(*document);
    return *document.release();
}

void TreeInfo::release(size_t handles) {
    refCount_ -= handles;
    if (refCount_ == 0) std::default_delete<TreeInfo>()(this);
}

void TreeInfo::setDeclared(std::string_view name, std::string_view value) {
    std::string newValue(value);
    if (!declaration.hasAttribute("version")) declaration.addAttribute("version", "1.0");
    declaration.removeAttribute(name);
    declaration.addAttribute(std::string(name), std::move(newValue));
}

void TreeInfo::setDocEncoding(std::string_view encoding) {
    setDeclared("encoding", encoding);
}

void TreeInfo::setDocEncodingIfAbsent(std::string_view encoding) {
    if (!getDocEncoding()) setDocEncoding(encoding);
}

void TreeInfo::setDocStandalone(std::string_view standalone) {
    setDeclared("standalone", standalone);
}

void TreeInfo::addStyleSheet(std::string_view instruction) {
    styleSheets.emplace_back(trimmed(instruction));
}

size_t TreeInfo::removeStyleSheet(std::string_view name, std::string_view value) {
    std::string sought;
    if (name != "*" || value != "*") sought.append(name == "*" ? "" : name).append("=");
    if (value != "*") sought.append("\"").append(value).append("\"");
    return std::erase_if(styleSheets, [&](const std::string& entry) { return entry.find(sought) != entry.npos; });
}

}  // namespace vantrel
