// The namespace declarations in scope during canonicalisation, and the rules for which of them a start tag shows.
#pragma once

#include <span>

#include "xml/xml_markup.h"

namespace vantrel {

class CanonNamespaces {
public:
    /// The number of open elements.
    size_t depth() const { return elements_.size(); }
    void openElement(const _vnXmlContext& declared);
    void closeElement();

    /// Hands every binding in scope to the innermost element, at which the output begins.
    void pullAncestorNamespaces();
    /// Empty when the prefix is not bound.
    std::string_view uriOf(std::string_view prefix) const;

    // The declarations that the innermost element's start tag shows, sorted by prefix. They count as written until
    // the element closes.
    std::vector<_vnXmlNamespace> renderInclusive();
    std::vector<_vnXmlNamespace> renderExclusive(const XmlElementTag& tag,
                                                 std::span<const std::string> inclusivePrefixes);

private:
    struct Binding : _vnXmlNamespace {
        bool rendered = false;
    };
    /// Where an open element's share of each list begins.
    struct Element {
        size_t firstBinding;
        size_t firstRendered;
    };
    using Selection = std::vector<Binding*>;

    std::span<Binding> own() { return std::span(bindings_).subspan(elements_.back().firstBinding); }
    /// The ancestors' bindings of a prefix, nearest first.
    Selection inherited(std::string_view prefix);

    void addDeclaredNamespace(Binding& binding, Selection& selection);
    bool isSuperfluousNs(const Binding& binding);
    Selection buildExclNsEmitArray(const XmlElementTag& tag);
    bool exclusiveOmitNsNode(const Binding& binding, const XmlElementTag& tag);
    void addInheritedNamespace(std::string_view prefix, Selection& selection);
    std::vector<_vnXmlNamespace> render(Selection selection);

    std::vector<Binding> bindings_;
    /// Indexes of the bindings that open elements have written.
    std::vector<size_t> rendered_;
    std::vector<Element> elements_;
};

}  // namespace vantrel
