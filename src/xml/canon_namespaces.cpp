#include "xml/canon_namespaces.h"

#include <set>

#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";

/// xmlns="", which takes the default namespace away.
bool isEmptyDefault(const _vnXmlNamespace& declaration) {
    return declaration.prefix.empty() && declaration.uri.empty();
}

bool hasPrefix(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix) && name.substr(prefix.size()).starts_with(':');
}

bool isPrefixInList(std::string_view prefix, const auto& selection) {
    return std::ranges::any_of(selection, [prefix](const _vnXmlNamespace* entry) { return entry->prefix == prefix; });
}

}  // namespace

void CanonNamespaces::openElement(const _vnXmlContext& declared) {
    elements_.push_back({bindings_.size(), rendered_.size()});
    for (const _vnXmlNamespace& declaration : declared.declarations) bindings_.push_back({declaration});
}

void CanonNamespaces::closeElement() {
    const Element closed = elements_.back();
    elements_.pop_back();
    for (const size_t index : std::span(rendered_).subspan(closed.firstRendered)) bindings_[index].rendered = false;
    rendered_.resize(closed.firstRendered);
    bindings_.resize(closed.firstBinding);
}

void CanonNamespaces::pullAncestorNamespaces() {
    if (elements_.back().firstBinding == 0) return;
    std::set<std::string_view> prefixes;
    std::vector<Binding> inScope;
    for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
        if (prefixes.insert(binding->prefix).second) inScope.push_back(*binding);
    }
    bindings_ = std::move(inScope);
    for (Element& element : elements_) element.firstBinding = 0;
}

std::string_view CanonNamespaces::uriOf(std::string_view prefix) const {
    for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
        if (binding->prefix == prefix) return binding->uri;
    }
    return {};
}

CanonNamespaces::Selection CanonNamespaces::inherited(std::string_view prefix) {
    Selection found;
    for (size_t index = elements_.back().firstBinding; index-- > 0;) {
        if (bindings_[index].prefix == prefix) found.push_back(&bindings_[index]);
    }
    return found;
}

std::vector<_vnXmlNamespace> CanonNamespaces::renderInclusive() {
    Selection selection;
    for (Binding& binding : own()) addDeclaredNamespace(binding, selection);
    return render(std::move(selection));
}

std::vector<_vnXmlNamespace> CanonNamespaces::renderExclusive(const XmlElementTag& tag,
                                                              std::span<const std::string> inclusivePrefixes) {
    Selection selection = buildExclNsEmitArray(tag);
    for (Binding& binding : own()) {
        if (!binding.prefix.empty() && std::ranges::count(inclusivePrefixes, binding.prefix) > 0) {
            addDeclaredNamespace(binding, selection);
        }
    }
    return render(std::move(selection));
}

void CanonNamespaces::addDeclaredNamespace(Binding& binding, Selection& selection) {
    if (binding.prefix == "xml" && binding.uri == kXmlNamespaceUri) return;
    if (!isSuperfluousNs(binding) && !isPrefixInList(binding.prefix, selection)) selection.push_back(&binding);
}

bool CanonNamespaces::isSuperfluousNs(const Binding& binding) {
    if (depth() == 1) return false;
    const Selection above = inherited(binding.prefix);
    return above.empty() ? isEmptyDefault(binding) : above.front()->uri == binding.uri;
}

CanonNamespaces::Selection CanonNamespaces::buildExclNsEmitArray(const XmlElementTag& tag) {
    Selection selection;
    bool emptyDefaultOmitted = false;
    for (Binding& binding : own()) {
        if (!exclusiveOmitNsNode(binding, tag)) {
            selection.push_back(&binding);
        } else if (isEmptyDefault(binding)) {
            emptyDefaultOmitted = true;
        }
    }
    if (containsChar(tag.name, ':')) {
        addInheritedNamespace(xmlPrefixOf(tag.name), selection);
    } else if (!emptyDefaultOmitted) {
        addInheritedNamespace("", selection);
    }
    for (const XmlRawAttribute& attribute : tag.attributes) {
        if (containsChar(attribute.name, ':')) addInheritedNamespace(xmlPrefixOf(attribute.name), selection);
    }
    return selection;
}

bool CanonNamespaces::exclusiveOmitNsNode(const Binding& binding, const XmlElementTag& tag) {
    if (depth() > 1) {
        const Selection above = inherited(binding.prefix);
        const auto written = std::ranges::find_if(above, &Binding::rendered);
        if (written == above.end() ? isEmptyDefault(binding) : (*written)->uri == binding.uri) return true;
    }
    if (binding.prefix.empty()) return containsChar(tag.name, ':');
    const auto usesPrefix = [&](std::string_view name) { return hasPrefix(name, binding.prefix); };
    return !usesPrefix(tag.name) && std::ranges::none_of(tag.attributes, usesPrefix, &XmlRawAttribute::name);
}

void CanonNamespaces::addInheritedNamespace(std::string_view prefix, Selection& selection) {
    if (isPrefixInList(prefix, selection)) return;
    const Selection above = inherited(prefix);
    // Once any binding of the prefix is written, a nearer one is not: existing signatures were made that way.
    if (above.empty() || std::ranges::any_of(above, &Binding::rendered)) return;
    if (!isEmptyDefault(*above.front())) selection.push_back(above.front());
}

std::vector<_vnXmlNamespace> CanonNamespaces::render(Selection selection) {
    if (selection.size() > 1) std::ranges::stable_sort(selection, {}, &Binding::prefix);
    std::vector<_vnXmlNamespace> declarations;
    for (Binding* binding : selection) {
        binding->rendered = true;
        rendered_.push_back(binding - bindings_.data());
        declarations.push_back(*binding);
    }
    return declarations;
}

}  // namespace vantrel
