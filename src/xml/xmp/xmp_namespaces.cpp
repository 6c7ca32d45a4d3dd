/*
 * Maps a property's prefix to the namespace URI to declare for it, from a fixed table first and
 * then from mappings added at run time. Lookup and adding both reduce the prefix to its bare form,
 * so "xmlns:dc" and "dc" mean the same, while removal compares its argument as given. A prefix has
 * at most one added mapping.
 */
#include "xml/xmp/xmp_namespaces.h"

#include <algorithm>

#include "core/string_edit.h"
#include "core/string_replace.h"

namespace vantrel {
namespace {

struct KnownNamespace {
    std::string_view prefix;
    std::string_view uri;
};

constexpr KnownNamespace kKnownNamespaces[] = {
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmpPLUS", "http://ns.adobe.com/xap/1.0/PLUS/"},
    {"MicrosoftPhoto", "http://ns.microsoft.com/photo/1.0/"},
    {"Iptc4xmpCore", "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
    {"exif", "http://ns.adobe.com/exif/1.0/"},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
    {"tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"xap", "http://ns.adobe.com/xap/1.0/"},
    {"stRef", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#"},
    {"xapMM", "http://ns.adobe.com/xap/1.0/mm/"},
    {"xmpMM", "http://ns.adobe.com/xap/1.0/mm/"},
    {"xapRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
    {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"},
    {"xmpDM", "http://ns.adobe.com/xmp/1.0/DynamicMedia/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"crs", "http://ns.adobe.com/camera-raw-settings/1.0/"},
    {"aux", "http://ns.adobe.com/exif/1.0/aux/"},
};

std::string barePrefix(std::string_view text) {
    std::string prefix(trimmed(text));
    replaceFirstOccurance(prefix, "xmlns:", "");
    return prefix;
}

}  // namespace

std::string_view XmpNamespaces::uriOf(std::string_view prefix) const {
    const std::string bare = barePrefix(prefix);
    if (bare.empty()) return {};
    for (const KnownNamespace& known : kKnownNamespaces) {
        // The table ignores case and wins: an added "DC" is stored, but a lookup still gives the
        // table's URI for dc.
        if (equalsIgnoreCase(known.prefix, bare)) return known.uri;
    }
    // Added prefixes must match in case. The returned view points into the stored mapping, so it
    // lasts only until the mappings change.
    const auto mapping = std::ranges::find(added_, bare, &Mapping::prefix);
    return mapping == added_.end() ? std::string_view() : mapping->uri;
}

void XmpNamespaces::add(std::string_view prefix, std::string_view uri) {
    const std::string bare = barePrefix(prefix);
    // Adding a prefix again replaces its URI and moves its mapping to the end.
    remove(bare);
    added_.push_back({bare, std::string(uri)});
}

int XmpNamespaces::remove(std::string_view prefix) {
    const auto mapping = std::ranges::find(added_, prefix, &Mapping::prefix);
    if (mapping == added_.end()) return -1;
    // Computed before the erase, which invalidates the iterator.
    const auto index = static_cast<int>(mapping - added_.begin());
    added_.erase(mapping);
    return index;
}

}  // namespace vantrel
