#include "xml/tree_cleanup.h"

#include "core/string_edit.h"
#include "xml/tree_walk.h"

namespace vantrel {
namespace {

struct TextScrub {
    bool trimEnds;
    bool trimInside;
    bool removeControls;

    void apply(std::string& text) const {
        if (trimEnds) trim2(text);
        if (trimInside) trimInsideSpaces(text);
        if (removeControls) removeControlChars(text);
    }
};

}  // namespace

size_t pruneTag(TreeNode& top, std::string_view tag) {
    size_t count = 0;
    for (TreeNode* node = &top; node; node = nextInDocumentOrder(*node, top)) {
        count += node->removeChildrenIf([tag](const TreeNode& child) { return child.tagEquals(tag); });
    }
    return count;
}

size_t pruneAttribute(TreeNode& top, std::string_view name) {
    size_t count = 0;
    for (TreeNode* node = &top; node; node = nextInDocumentOrder(*node, top)) {
        if (node->attributes().removeAttribute(name)) ++count;
    }
    return count;
}

void scrubTree(TreeNode& top, std::string_view options) {
    const std::string keywords = lowerAscii(options);
    const auto has = [&](std::string_view keyword) { return keywords.find(keyword) != keywords.npos; };
    const TextScrub contentScrub{has("contenttrimends"), has("contenttriminside"), has("removectrl")};
    const TextScrub valueScrub{has("attrtrimends"), has("attrtriminside"), has("removectrl")};
    const bool lowercaseAttrs = has("lowercaseattrs");
    const bool lowercaseTags = has("lowercasetags");

    for (TreeNode* node = &top; node; node = nextInDocumentOrder(*node, top)) {
        if (node->hasContent()) {
            std::string content = node->getRawContent();
            contentScrub.apply(content);
            node->setRawContent(std::move(content));
        }
        for (XmlAttribute& attribute : node->attributes()) {
            valueScrub.apply(attribute.value);
            if (lowercaseAttrs) attribute.name = lowerAscii(attribute.name);
        }
        if (lowercaseTags) node->setTag(lowerAscii(node->getTag()));
    }
}

}  // namespace vantrel
