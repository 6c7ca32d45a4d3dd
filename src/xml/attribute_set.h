// The ordered attributes of one element or of an XML declaration. Values are held decoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct XmlAttribute {
    std::string name;
    std::string value;
};

/// What a set does with the names it is given. By default it takes them as they come, duplicates included.
struct AttributeRules {
    bool uniqueNames = false;
    bool lowercaseNames = false;
};

class AttributeSet {
public:
    explicit AttributeSet(AttributeRules rules = {}) : rules_(rules) {}

    size_t getNumAttributes() const { return attributes_.size(); }
    /// Null when the index is out of range.
    const XmlAttribute* getAttribute(size_t index) const;
    /// The value of the first attribute of exactly that name, or null.
    const std::string* getAttributeValueByName(std::string_view name) const;
    bool hasAttribute(std::string_view name) const { return getAttributeValueByName(name) != nullptr; }
    bool hasAttrWithValue(std::string_view name, std::string_view value) const;
    /// The name follows the rule of xmlNameMatches; the value is a case-sensitive wildcard pattern.
    bool hasAttrMatching(std::string_view namePattern, bool caseSensitive, std::string_view valuePattern) const;

    /// Appends under the set's rules. An empty name adds nothing.
    void addAttribute(std::string name, std::string value);
    /// Removes every attribute of that name and tells whether there was one.
    bool removeAttribute(std::string_view name);
    void removeAllAttributes() { attributes_.clear(); }

    /// Appends ` name="value"` for each attribute, with the value escaped.
    void emitAttributes(std::string& out) const;

    auto begin() const { return attributes_.begin(); }
    auto end() const { return attributes_.end(); }
    auto begin() { return attributes_.begin(); }
    auto end() { return attributes_.end(); }

private:
    std::vector<XmlAttribute> attributes_;
    AttributeRules rules_;
};

}  // namespace vantrel
