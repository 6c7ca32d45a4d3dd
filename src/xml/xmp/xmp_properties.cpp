/*
 * Reads, changes and removes XMP properties directly in the XML tree. Each public operation first
 * looks up the description that declares the property's prefix, then works on the element or
 * attribute inside it. The setters add a description when none declares the prefix; the getters
 * and removers do not. Structures are reached through a helper that hides whether the fields stand
 * directly in the element or in an inner rdf:Description. Failures come back as null, false or an
 * empty optional.
 */
#include "xml/xmp/xmp_properties.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "xml/xml_handle.h"
#include "xml/xml_path.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kDescriptionTag = "rdf:Description";
constexpr std::string_view kItemTag = "rdf:li";

std::string declarationFor(std::string_view propertyName) {
    return std::string("xmlns:").append(xmlPrefixOf(propertyName));
}

// Tells property values from bookkeeping: "xmp:Rating" counts, while "xmlns:xmp", "rdf:about" and
// a name equal to its own prefix do not.
bool isPropertyAttribute(const XmlAttribute& attribute) {
    const std::string_view prefix = xmlPrefixOf(attribute.name);
    return prefix != attribute.name && prefix != "xmlns" && prefix != "xml" && prefix != "rdf";
}

/// The parent of the descriptions. A packet without an x:xmpmeta element has it as its root.
TreeNode* rdfElementOf(TreeNode& root) {
    // The first child is taken whatever its tag is, and the result is null when the root has no
    // children.
    return root.tagEquals("rdf:RDF") ? &root : root.getFirstChild();
}

TreeNode& fieldsOf(TreeNode& structure) {
    // An only child counts as the inner description just when its tag says so. A structure with
    // one ordinary field is returned itself.
    TreeNode* only = structure.getNumChildren() == 1 ? structure.getFirstChild() : nullptr;
    return only && only->tagEquals(kDescriptionTag) ? *only : structure;
}

TreeNode* containerOf(const TreeNode& property) {
    for (const std::string_view tag : {"rdf:Bag", "rdf:Alt", "rdf:Seq"}) {
        if (TreeNode* container = property.getChildWithTag(tag)) return container;
    }
    return nullptr;
}

std::string_view containerTagFor(std::string_view arrayType) {
    if (beginsWithIgnoreCase(arrayType, "rdf:")) arrayType = xmlLocalNameOf(arrayType);
    if (equalsIgnoreCase(arrayType, "bag")) return "rdf:Bag";
    return equalsIgnoreCase(arrayType, "seq") ? "rdf:Seq" : "rdf:Alt";
}

}  // namespace

// For "dc:title" this looks for an attribute named xmlns:dc on the children of rdf:RDF and takes
// the first child that has it. The match is on the prefix alone, not on the URI, and a declaration
// on rdf:RDF itself is not seen.
TreeNode* XmpProperties::findDescrip(std::string_view name) {
    LogContextExitor context(log_, "findDescrip");
    const auto trace = [this](std::string_view tag, std::string_view value) {
        if (log_.verbose()) log_.LogData(tag, value);
    };
    const std::string declaration = declarationFor(name);
    log_.LogData("namespace", xmlPrefixOf(name));
    trace("checkingForAttribute", declaration);
    trace("rootTag", root_.getTag());

    const TreeNode* rdf = rdfElementOf(root_);
    if (!rdf) return log_.fail("Did not find rdf:RDF");
    trace("firstChildTag", rdf->getTag());
    // Also guards the next step, which dereferences the first child.
    if (rdf->getNumChildren() == 0) return log_.fail("Did not find rdf:Description");
    trace("firstSubChildTag", rdf->getFirstChild()->getTag());

    for (TreeNode* description : rdf->children()) {
        trace("checkingNode", description->getTag());
        if (description->hasAttribute(declaration)) return description;
    }
    return log_.fail("Failed to find matching attribute");
}

TreeNode* XmpProperties::addDescrip(std::string_view name) {
    LogContextExitor context(log_, "addDescrip");
    log_.LogData("namespace", xmlPrefixOf(name));
    TreeNode* rdf = rdfElementOf(root_);
    if (!rdf) return log_.fail("Failed to find 1st child (1a)");
    TreeNode& description = rdf->newChildWithContent(kDescriptionTag, "");
    description.appendAttribute("rdf:about", "");
    // This declaration is what findDescrip searches for, so later calls with the same prefix find
    // this description.
    description.appendAttribute(declarationFor(name), std::string(namespaces_.uriOf(xmlPrefixOf(name))));
    return &description;
}

TreeNode* XmpProperties::findOrAddDescrip(std::string_view name) {
    TreeNode* description = findDescrip(name);
    return description ? description : addDescrip(name);
}

std::optional<std::string> XmpProperties::getSimple(std::string_view name) {
    TreeNode* description = findDescrip(name);
    if (!description) return std::nullopt;
    if (const TreeNode* element = resolvePath(*description, name)) return element->getContent();
    if (const std::string* value = description->getAttributeValueByName(name)) return *value;
    return log_.fail("No prop name or attribute exists.");
}

TreeNode* XmpProperties::getProperty(std::string_view name) {
    TreeNode* description = findDescrip(name);
    if (!description) return nullptr;
    // Only the element form has a node to return. A property written as an attribute fails here,
    // though getSimple can read it.
    if (TreeNode* element = resolvePath(*description, name)) return element;
    return log_.fail("Failed to find XML child with prop name.");
}

bool XmpProperties::setSimple(std::string_view name, std::string_view value) {
    TreeNode* description = findOrAddDescrip(name);
    if (!description) return false;
    const TreeNode* element = resolvePath(*description, name);
    // An existing attribute is updated in place, so the property keeps its form. In an array the
    // value becomes one more rdf:li and the earlier items stay. Otherwise the child element gets
    // the content.
    if (description->hasAttribute(name)) {
        description->addAttribute(name, value);
    } else if (TreeNode* container = element ? containerOf(*element) : nullptr) {
        container->newChildWithContent(kItemTag, value);
    } else {
        return updateChildContentUtf8(*description, name, value);
    }
    return true;
}

bool XmpProperties::remove(std::string_view name) {
    TreeNode* description = findDescrip(name);
    // Without a description the property is absent, which is success as long as there is an
    // element to hold descriptions.
    if (!description) return rdfElementOf(root_) != nullptr;
    TreeNode* element = description->getChildWithTag(name);
    if (!element) {
        description->attributes().removeAttribute(name);
        return true;
    }
    // Removing the subtree in which the last handle stands ends the document, so hold it while we edit.
    const XmlHandle keptAlive(*description);
    element->detachFromTree();
    // A description left with only rdf:about and namespace declarations goes too. One that still
    // has a child, or an attribute such as xmp:Rating, stays.
    if (description->getNumChildren() == 0 && std::ranges::none_of(description->attributes(), isPropertyAttribute)) {
        description->detachFromTree();
    }
    return true;
}

TreeNode* XmpProperties::findFields(TreeNode* description, std::string_view structName, std::string_view complaint) {
    if (!description) return nullptr;
    TreeNode* structure = resolvePath(*description, structName);
    if (!structure) return log_.fail(complaint);
    return &fieldsOf(*structure);
}

bool XmpProperties::setField(std::string_view structName, std::string_view fieldName, std::string_view value,
                             bool innerDescrip) {
    TreeNode* description = findOrAddDescrip(structName);
    if (!description) return false;
    TreeNode* structure = resolvePath(*description, structName);
    if (!structure) {
        structure = newChildUtf8(*description, structName, "");
        if (!structure) return false;
        // The choice matters only for a new structure. Either way fieldsOf then finds the right
        // parent: the inner description as the only child, or the still empty structure itself.
        if (innerDescrip) {
            structure->newChildWithContent(kDescriptionTag, "");
        } else {
            structure->appendAttribute("rdf:parseType", "Resource");
        }
    }
    return updateChildContentUtf8(fieldsOf(*structure), fieldName, value);
}

std::optional<std::string> XmpProperties::getField(std::string_view structName, std::string_view fieldName) {
    TreeNode* description = findDescrip(structName);
    if (!description) return log_.fail("Failed to find Descrip");
    TreeNode* fields = findFields(description, structName, "Struct does not exist.");
    if (!fields) return std::nullopt;
    if (const TreeNode* field = resolvePath(*fields, fieldName)) return field->getContent();
    // A field missing from an inner rdf:Description gives the same empty result without this log
    // entry.
    if (!fields->tagEquals(kDescriptionTag)) log_.LogError("Failed to get child content");
    return std::nullopt;
}

std::optional<std::vector<std::string>> XmpProperties::getFieldNames(std::string_view structName) {
    const TreeNode* fields = findFields(findDescrip(structName), structName, "struct does not exist.");
    if (!fields) return std::nullopt;
    std::vector<std::string> names;
    for (const TreeNode* field : fields->children()) names.push_back(field->getTag());
    return names;
}

bool XmpProperties::removeField(std::string_view structName, std::string_view fieldName) {
    TreeNode* fields = findFields(findDescrip(structName), structName, "struct not found.");
    // A field that is not there still counts as removed; only a missing structure gives false.
    if (fields) removeAtPath(*fields, fieldName);
    return fields != nullptr;
}

bool XmpProperties::setArray(std::string_view arrayType, std::string_view name, std::span<const std::string> items) {
    log_.LogData("namespace", xmlPrefixOf(name));
    TreeNode* description = findDescrip(name);
    if (!description) {
        log_.LogInfo("Did not find rdf:Description. Adding one..");
        description = addDescrip(name);
    }
    if (!description) return false;

    // Looked up before the new element is added, since both have the same tag and a later search
    // could hit the new one.
    TreeNode* old = description->getChildWithTag(name);
    TreeNode& container = description->newChild(name).newChild(containerTagFor(arrayType));
    for (const std::string& item : items) container.newChildWithContent(kItemTag, trimmed(item));
    if (old) old->detachFromTree();
    return true;
}

std::optional<std::vector<std::string>> XmpProperties::getArray(std::string_view name) {
    TreeNode* description = findDescrip(name);
    const TreeNode* element = description ? resolvePath(*description, name) : nullptr;
    if (!element) return log_.fail("Array not found.");
    // The first child is taken as the container without a look at its tag. A container without
    // items gives an empty list, not a failure.
    const TreeNode* container = element->getFirstChild();
    if (!container) return log_.fail("Array not found (2).");
    std::vector<std::string> items;
    for (const TreeNode* item : container->children()) items.push_back(item->getContent());
    return items;
}

}  // namespace vantrel
