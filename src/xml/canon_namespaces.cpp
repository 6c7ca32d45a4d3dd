#include "xml/canon_namespaces.h"

#include <set>

#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
// Each start tag looks through the declarations in scope, so a document that piles them up would cost the square of
// its size. Signed documents in use keep to a few dozen.
constexpr size_t kMostBindingsInScope = 1000;

/// xmlns="", which takes the default namespace away.
bool isEmptyDefault(const _vnXmlNamespace& declaration) {
    return declaration.prefix.empty() && declaration.uri.empty();
}

}  // namespace

bool CanonNamespaces::openElement(const _vnXmlContext& declared) {
    if (declared.declarations.size() > kMostBindingsInScope - bindings_.size()) return false;
    elements_.push_back({bindings_.size(), rendered_.size()});
    for (const _vnXmlNamespace& declaration : declared.declarations) {
        byPrefix_[declaration.prefix].push_back(bindings_.size());
        bindings_.push_back({declaration});
    }
    return true;
}

void CanonNamespaces::closeElement() {
    const Element closed = elements_.back();
    elements_.pop_back();
    for (const size_t index : std::span(rendered_).subspan(closed.firstRendered)) bindings_[index].rendered = false;
    rendered_.resize(closed.firstRendered);
    while (bindings_.size() > closed.firstBinding) {
        const auto stack = byPrefix_.find(bindings_.back().prefix);
        stack->second.pop_back();
        if (stack->second.empty()) byPrefix_.erase(stack);
        bindings_.pop_back();
    }
}

void CanonNamespaces::indexBindings() {
    byPrefix_.clear();
    for (size_t index = 0; index < bindings_.size(); ++index) byPrefix_[bindings_[index].prefix].push_back(index);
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
    indexBindings();
}

std::string_view CanonNamespaces::uriOf(std::string_view prefix) const {
    const auto stack = byPrefix_.find(prefix);
    if (stack != byPrefix_.end()) return bindings_[stack->second.back()].uri;
    // The prefix "xml" is bound without a declaration.
    return prefix == "xml" ? kXmlNamespaceUri : std::string_view();
}

std::vector<CanonNamespaces::Binding*> CanonNamespaces::inherited(std::string_view prefix) {
    std::vector<Binding*> found;
    const auto stack = byPrefix_.find(prefix);
    if (stack == byPrefix_.end()) return found;
    const size_t ownStart = elements_.back().firstBinding;
    for (auto index = stack->second.rbegin(); index != stack->second.rend(); ++index) {
        if (*index < ownStart) found.push_back(&bindings_[*index]);
    }
    return found;
}

void CanonNamespaces::Selection::add(Binding* binding) {
    bindings.push_back(binding);
    prefixes.insert(binding->prefix);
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
        // The token "#default" stands for the default namespace (Exclusive XML Canonicalization 1.0, section 3).
        // Nothing stands above the document element for xmlns="" to undo, so only the exclusive rules may write it.
        const std::string_view token = binding.prefix.empty() ? std::string_view("#default") : binding.prefix;
        if (depth() == 1 && isEmptyDefault(binding)) continue;
        if (std::ranges::count(inclusivePrefixes, token) > 0) addDeclaredNamespace(binding, selection);
    }
    return render(std::move(selection));
}

void CanonNamespaces::addDeclaredNamespace(Binding& binding, Selection& selection) {
    if (binding.prefix == "xml" && binding.uri == kXmlNamespaceUri) return;
    if (!isSuperfluousNs(binding) && !selection.hasPrefix(binding.prefix)) selection.add(&binding);
}

bool CanonNamespaces::isSuperfluousNs(const Binding& binding) {
    if (depth() == 1) return false;
    const std::vector<Binding*> above = inherited(binding.prefix);
    return above.empty() ? isEmptyDefault(binding) : above.front()->uri == binding.uri;
}

CanonNamespaces::Selection CanonNamespaces::buildExclNsEmitArray(const XmlElementTag& tag) {
    std::unordered_set<std::string_view> usedPrefixes;
    if (containsChar(tag.name, ':')) usedPrefixes.insert(xmlPrefixOf(tag.name));
    for (const XmlRawAttribute& attribute : tag.attributes) {
        if (containsChar(attribute.name, ':')) usedPrefixes.insert(xmlPrefixOf(attribute.name));
    }
    Selection selection;
    bool emptyDefaultOmitted = false;
    for (Binding& binding : own()) {
        if (!exclusiveOmitNsNode(binding, tag, usedPrefixes)) {
            selection.add(&binding);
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

bool CanonNamespaces::exclusiveOmitNsNode(const Binding& binding, const XmlElementTag& tag,
                                          const std::unordered_set<std::string_view>& usedPrefixes) {
    if (depth() > 1) {
        const std::vector<Binding*> above = inherited(binding.prefix);
        const auto written = std::ranges::find_if(above, &Binding::rendered);
        if (written == above.end() ? isEmptyDefault(binding) : (*written)->uri == binding.uri) return true;
    }
    if (binding.prefix.empty()) return containsChar(tag.name, ':');
    return !usedPrefixes.contains(binding.prefix);
}

void CanonNamespaces::addInheritedNamespace(std::string_view prefix, Selection& selection) {
    if (selection.hasPrefix(prefix)) return;
    const std::vector<Binding*> above = inherited(prefix);
    // Once any binding of the prefix is written, a nearer one is not: existing signatures were made that way.
    if (above.empty() || std::ranges::any_of(above, &Binding::rendered)) return;
    if (!isEmptyDefault(*above.front())) selection.add(above.front());
}

std::vector<_vnXmlNamespace> CanonNamespaces::render(Selection selection) {
    if (selection.bindings.size() > 1) std::ranges::stable_sort(selection.bindings, {}, &Binding::prefix);
    std::vector<_vnXmlNamespace> declarations;
    for (Binding* binding : selection.bindings) {
        binding->rendered = true;
        rendered_.push_back(binding - bindings_.data());
        declarations.push_back(*binding);
    }
    return declarations;
}

}  // namespace vantrel
