/*
 * Reorders the direct children of one node by a text or integer key and leaves deeper levels
 * alone. The exported functions only describe where the key lies; sortChildren does the work. It
 * reads each child's key through SortKey::textOf, sorts the children that have one apart from the
 * rest, and puts them back into the slots they came from. The tree is touched once, at the end,
 * when reorderChildren gets the complete new order.
 */
#include "xml/tree_sort.h"

#include <algorithm>

#include "core/string_edit.h"
#include "core/string_number.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

/// Which text of which node is a child's key.
struct SortKey {
    enum Source { kTag, kContent, kAttribute };

    Source source;
    std::string_view attrName;
    /// Set when the key is held by a child of the sorted node.
    std::optional<std::string_view> childTag;
    bool numeric = false;

    std::optional<std::string_view> textOf(const TreeNode& record) const {
        const TreeNode* holder = childTag ? record.getChildWithTag(*childTag) : &record;
        // No holder means no key, and the child is left out of the sort. A holder without the
        // attribute is different: it yields an empty key and is sorted.
        if (!holder) return std::nullopt;
        if (source == kTag) return holder->getTag();
        if (source == kContent) return holder->getRawContent();
        const std::string* value = holder->getAttributeValueByName(attrName);
        return value ? std::string_view(*value) : "";
    }
};

struct KeyedNode {
    // Only one half varies within a sort: the int for numeric keys, the string otherwise. One
    // comparison thus serves both.
    std::pair<int, std::string> key;
    TreeNode* node;
};

void sortChildren(TreeNode& parent, const SortKey& key, XmlSortOrder order) {
    std::vector<TreeNode*> children(parent.children().begin(), parent.children().end());
    std::vector<TreeNode**> places;
    std::vector<KeyedNode> keyed;
    for (TreeNode*& child : children) {
        const std::optional<std::string_view> text = key.textOf(*child);
        if (!text) continue;
        // Points into `children`, which must not grow or shrink until the slots have been
        // refilled.
        places.push_back(&child);
        if (key.numeric) {
            keyed.push_back({{intValue(*text), ""}, child});
        } else {
            keyed.push_back({{0, order.caseInsensitive ? lowerAscii(*text) : std::string(*text)}, child});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [order](const KeyedNode& a, const KeyedNode& b) {
        // Descending order swaps the operands instead of negating the result, so equal keys still
        // compare as equal and the stable sort keeps their order.
        return order.ascending ? a.key < b.key : b.key < a.key;
    });
    // With keys 3, none, 1 the places are slots 0 and 2; ascending, the third child goes to slot
    // 0, the first to slot 2, and the second stays.
    for (size_t i = 0; i < places.size(); ++i) *places[i] = keyed[i].node;
    parent.reorderChildren(std::move(children));
}

}  // namespace

void sortByTag(TreeNode& parent, XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kTag}, order);
}

void sortByContent(TreeNode& parent, XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kContent}, order);
}

void sortByAttribute(TreeNode& parent, std::string_view attrName, XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kAttribute, .attrName = attrName}, order);
}

void sortByAttributeInt(TreeNode& parent, std::string_view attrName, XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kAttribute, .attrName = attrName, .numeric = true}, order);
}

void sortRecordsByContent(TreeNode& parent, std::string_view childTag, XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kContent, .childTag = childTag}, order);
}

void sortRecordsByContentInt(TreeNode& parent, std::string_view childTag, XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kContent, .childTag = childTag, .numeric = true}, order);
}

void sortRecordsByAttribute(TreeNode& parent, std::string_view childTag, std::string_view attrName,
                            XmlSortOrder order) {
    sortChildren(parent, {.source = SortKey::kAttribute, .attrName = attrName, .childTag = childTag}, order);
}

}  // namespace vantrel
