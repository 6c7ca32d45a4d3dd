/*
 * Fills a string map from single pairs, query strings or XML, and gives it back by key, as a list
 * of keys or as XML. Additions all pass through AddStr. The bulk methods set started_ even when
 * they add nothing, and GetKeys combines it with the map's own record to decide its result.
 */
#include "api/text/cls_hashtable.h"

#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "text/encoding/url_coding.h"
#include "xml/tree_node.h"
#include "xml/xml_parser.h"

namespace vantrel {

bool ClsHashtable::AddStr(std::string_view key, std::string_view value) {
    map.hashInsertString(key, value);
    return true;
}

bool ClsHashtable::AddQueryParams(std::string_view queryParams) {
    started_ = true;
    for (const std::string_view piece : split(queryParams, '&', {.quotes = true, .escapes = true})) {
        const auto [key, value] = splitAtChar(piece, '=').value_or(std::pair(piece, std::string_view()));
        // Decoded only after splitting, so "b=x%26y" stores "x&y" under b. A piece without "="
        // becomes a key with an empty value.
        AddStr(urlDecodeSb(key), urlDecodeSb(value));
    }
    return true;
}

bool ClsHashtable::AddFromXmlSb(ClsStringBuilder& sb) {
    started_ = true;
    if (sb.text.isEmpty()) return true;
    // Keys and values are stored as written, blanks around them included.
    const XmlHandle document = parseXmlSb(sb.text, {.trim = false});
    for (const TreeNode* entry : document->children()) {
        const auto contentAt = [&](size_t index) {
            return entry->getChild(index) ? entry->getChild(index)->getContent() : "";
        };
        // Position decides, not tag names: the first child is the key, the second the value. An
        // entry with an empty key is skipped.
        if (const std::string key = contentAt(0); !key.empty()) AddStr(key, contentAt(1));
    }
    return true;
}

bool ClsHashtable::ClearWithNewCapacity(int capacity) {
    started_ = true;
    // Drops all entries along with the old map.
    map = _vnHashMap(capacity < 0 ? 1 : static_cast<uint32_t>(capacity));
    return true;
}

bool ClsHashtable::LookupStr(std::string_view key, std::string& out) const {
    const auto value = map.hashLookupString(key);
    if (value) out = *value;
    return value.has_value();
}

int ClsHashtable::LookupInt(std::string_view key) const {
    // A missing key reads like an empty value; Contains tells them apart.
    return intValue(map.hashLookupString(key).value_or(""));
}

bool ClsHashtable::GetKeys(ClsStringTable& keys) const {
    for (const auto& item : map.items()) keys.table.appendStr(item.key);
    return started_ || map.wasEverFilled();
}

bool ClsHashtable::ToXmlSb(ClsStringBuilder& sb) {
    started_ = true;
    map.toXml(sb.text.getUtf8Sb_rw());
    return true;
}

}  // namespace vantrel
