// The namespace declarations in scope during canonicalisation, and the rules for which of them a start tag shows.
#pragma once

#include <span>
#include <unordered_map>
#include <unordered_set>

#include "xml/xml_markup.h"

namespace vantrel {

class CanonNamespaces {
public:
    /// The number of open elements.
    size_t depth() const { return elements_.size(); }
    /// False, and nothing opened, when the declarations in scope would pass the bound on them.
    [[nodiscard]] bool openElement(const _vnXmlContext& declared);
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
    /// Bindings in the order they were chosen, and their prefixes for finding them.
    struct Selection {
        void add(Binding* binding);
        bool hasPrefix(std::string_view prefix) const { return prefixes.contains(prefix); }

        std::vector<Binding*> bindings;
        std::unordered_set<std::string_view> prefixes;
    };

    std::span<Binding> own() { return std::span(bindings_).subspan(elements_.back().firstBinding); }
    /// The ancestors' bindings of a prefix, nearest first.
    std::vector<Binding*> inherited(std::string_view prefix);
    void indexBindings();

    void addDeclaredNamespace(Binding& binding, Selection& selection);
    bool isSuperfluousNs(const Binding& binding);
    Selection buildExclNsEmitArray(const XmlElementTag& tag);
    bool exclusiveOmitNsNode(const Binding& binding, const XmlElementTag& tag,
                             const std::unordered_set<std::string_view>& usedPrefixes);
    void addInheritedNamespace(std::string_view prefix, Selection& selection);
    std::vector<_vnXmlNamespace> render(Selection selection);

    std::vector<Binding> bindings_;
    /// For each prefix, the indexes of its bindings, innermost last.
    std::unordered_map<std::string_view, std::vector<size_t>> byPrefix_;
    /// Indexes of the bindings that open elements have written.
    std::vector<size_t> rendered_;
    std::vector<Element> elements_;
};

}  // namespace vantrel
