// What canonicalisation needs from the internal subset of a DOCTYPE: attribute defaults and types, and the texts of
// internal entities. Nothing external is ever read.
#pragma once

#include <map>

#include "xml/xml_markup.h"

namespace vantrel {

/// Where a piece of canonical XML will stand, which decides how it is escaped.
enum class XmlPlace { kText, kAttributeValue };

class _vnXmlDtd {
public:
    /// Reads the next DOCTYPE. Declarations that it does not understand are skipped.
    [[nodiscard]] bool loadDtd(TextCursor& in, LogBase& log);

    /// Appends the defaults that `attributes` lacks. They stay valid until the next declaration is added, and count
    /// towards the bound on expansion.
    [[nodiscard]] bool getDefaultAttrs(std::string_view element, std::vector<XmlRawAttribute>& attributes,
                                       LogBase& log);
    void insertDefaultAttr(std::string_view element, std::string_view attribute, std::string_view value);
    /// "ID", "NMTOKENS" and the like; empty for CDATA, enumerations and undeclared attributes.
    std::string_view attributeType(std::string_view element, std::string_view attribute) const;

    /// Appends the canonical form of the entity or character reference at the cursor.
    [[nodiscard]] bool emitEntityRef(TextCursor& in, XmlPlace place, std::string& out, LogBase& log);
    /// Expansion is bounded for each document; this begins the count anew.
    void resetExpansionCount() { expandedBytes_ = 0; }

private:
    template <class Value>
    using NameMap = std::map<std::string, Value, std::less<>>;

    bool readInternalSubset(TextCursor& in, LogBase& log);
    void parseAttlist(TextCursor& in);
    void parseAttributeDefinition(TextCursor& in, std::string_view element);
    void parseEntityDecl(TextCursor& in, LogBase& log);
    bool resolveEntity(std::string_view name, XmlPlace place, std::string& out, LogBase& log);
    bool expandEntityText(std::string_view text, XmlPlace place, std::string& out, LogBase& log);

    NameMap<std::string> entities_;
    // These two are keyed by the element's name, then by the attribute's.
    NameMap<NameMap<std::string>> attrDefaults_;
    NameMap<NameMap<std::string>> attrTypes_;
    /// The entities that are being expanded, outermost first.
    std::vector<std::string_view> expansionChain_;
    size_t expandedBytes_ = 0;
};

}  // namespace vantrel
