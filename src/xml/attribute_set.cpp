#include "xml/attribute_set.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/string_search.h"
#include "xml/xml_text.h"

namespace vantrel {

const XmlAttribute* AttributeSet::getAttribute(size_t index) const {
    return index < attributes_.size() ? &attributes_[index] : nullptr;
}

const std::string* AttributeSet::getAttributeValueByName(std::string_view name) const {
    for (const XmlAttribute& attribute : attributes_) {
        if (attribute.name == name) return &attribute.value;
    }
    return nullptr;
}

bool AttributeSet::hasAttrWithValue(std::string_view name, std::string_view value) const {
    return std::any_of(begin(), end(), [&](const XmlAttribute& attribute) {
        return attribute.name == name && attribute.value == value;
    });
}

bool AttributeSet::hasAttrMatching(std::string_view namePattern, bool caseSensitive,
                                   std::string_view valuePattern) const {
    return std::any_of(begin(), end(), [&](const XmlAttribute& attribute) {
        if (!xmlNameMatches(attribute.name, namePattern, caseSensitive)) return false;
        return attribute.value.empty() ? valuePattern.empty() : vnMatchesWildcard(attribute.value, valuePattern, true);
    });
}

void AttributeSet::addAttribute(std::string name, std::string value) {
    if (name.empty()) return;
    if (rules_.lowercaseNames) name = lowerAscii(name);
    if (rules_.uniqueNames) removeAttribute(name);
    attributes_.reserve(2);  // spares most elements a second allocation
    attributes_.push_back({std::move(name), std::move(value)});
}

bool AttributeSet::removeAttribute(std::string_view name) {
    return std::erase_if(attributes_, [name](const XmlAttribute& attribute) { return attribute.name == name; }) > 0;
}

void AttributeSet::emitAttributes(std::string& out) const {
    for (const XmlAttribute& attribute : attributes_) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        appendEscapedValue(out, attribute.value);
        out += '"';
    }
}

}  // namespace vantrel
