#include "archive/zip/directory_xml.h"

#include <algorithm>
#include <map>

#include "archive/zip/zip_system.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "xml/xml_emitter.h"
#include "xml/xml_handle.h"

namespace vantrel {
namespace {

/// The indentation grows with the square of the depth. What lies deeper than this stays one name.
constexpr size_t kMaxDepth = 256;

/// A name, and the element that it is listed in.
using Listed = std::pair<std::string, TreeNode*>;

}  // namespace

std::string zipDirectoryAsXml(const ZipSystem& model) {
    const XmlHandle root("zip_contents");
    std::map<Listed, TreeNode*> directories;
    std::vector<Listed> files;
    for (const auto& entry : model.entries()) {
        std::string name = entry->getFileName();
        removeControlChars(name);
        if (name.ends_with('/')) name.pop_back();
        const std::vector<std::string_view> parts = splitMax(name, kMaxDepth, '/', {.quotes = true});
        if (parts.empty()) continue;

        TreeNode* parent = &*root;
        for (const std::string_view part : std::span(parts).first(parts.size() - (entry->isDirectory() ? 0 : 1))) {
            TreeNode*& directory = directories[Listed(part, parent)];
            if (!directory) {
                directory = &parent->newChild("dir");
                directory->addAttribute("name", part);
            }
            parent = directory;
        }
        if (!entry->isDirectory()) files.emplace_back(parts.back(), parent);
    }
    std::sort(files.begin(), files.end());
    for (const auto& [name, parent] : files) parent->newChild("file").setContent(name);
    return getXmlUtf8(*root);
}

}  // namespace vantrel
