// Sorting the children of a node.
#pragma once

#include <string_view>

namespace vantrel {

class TreeNode;

struct XmlSortOrder {
    bool ascending = true;
    bool caseInsensitive = false;
};

// Children with equal keys keep their order. Contents are compared in their stored form, and a missing attribute
// counts as empty or 0.

void sortByTag(TreeNode& parent, XmlSortOrder order);
void sortByContent(TreeNode& parent, XmlSortOrder order);
void sortByAttribute(TreeNode& parent, std::string_view attrName, XmlSortOrder order);
void sortByAttributeInt(TreeNode& parent, std::string_view attrName, XmlSortOrder order);

// The key of a record is in its first child with `childTag`. Records without that child keep their places.

void sortRecordsByContent(TreeNode& parent, std::string_view childTag, XmlSortOrder order);
void sortRecordsByContentInt(TreeNode& parent, std::string_view childTag, XmlSortOrder order);
void sortRecordsByAttribute(TreeNode& parent, std::string_view childTag, std::string_view attrName, XmlSortOrder order);

}  // namespace vantrel
