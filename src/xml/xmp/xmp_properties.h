// Reads and edits the simple properties, structures and arrays of an XMP document.
#pragma once

#include <span>

#include "xml/tree_node.h"
#include "xml/xmp/xmp_namespaces.h"

namespace vantrel {

class LogBase;

/// Names carry their prefix, as in "dc:title". A property lives in the first rdf:Description that declares the prefix.
class XmpProperties {
public:
    /// `document` may be any node of the document.
    XmpProperties(TreeNode& document, const XmpNamespaces& namespaces, LogBase& log)
        : root_(document.getRoot()), namespaces_(namespaces), log_(log) {}

    /// From an element or an attribute of the description.
    std::optional<std::string> getSimple(std::string_view name);
    TreeNode* getProperty(std::string_view name);
    /// Adds an item when the property is an array.
    bool setSimple(std::string_view name, std::string_view value);
    /// For properties of any kind. An absent one is no error.
    bool remove(std::string_view name);

    /// A new structure gets an inner rdf:Description, or else rdf:parseType="Resource".
    bool setField(std::string_view structName, std::string_view fieldName, std::string_view value, bool innerDescrip);
    std::optional<std::string> getField(std::string_view structName, std::string_view fieldName);
    std::optional<std::vector<std::string>> getFieldNames(std::string_view structName);
    bool removeField(std::string_view structName, std::string_view fieldName);

    /// The type is "bag" or "seq", in any case and with or without "rdf:"; any other makes an rdf:Alt.
    bool setArray(std::string_view arrayType, std::string_view name, std::span<const std::string> items);
    std::optional<std::vector<std::string>> getArray(std::string_view name);

private:
    // These take the name of a property.
    TreeNode* findDescrip(std::string_view name);
    TreeNode* addDescrip(std::string_view name);
    TreeNode* findOrAddDescrip(std::string_view name);
    /// The element whose children are the structure's fields.
    TreeNode* findFields(TreeNode* description, std::string_view structName, std::string_view complaint);

    TreeNode& root_;
    const XmpNamespaces& namespaces_;
    LogBase& log_;
};

}  // namespace vantrel
