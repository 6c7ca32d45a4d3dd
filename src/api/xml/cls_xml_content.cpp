// Xml: the tag, the content and the attributes of the element.
#include "api/xml/cls_xml.h"
#include "core/html_entities.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "text/charset/header_words.h"
#include "xml/tree_cleanup.h"
#include "xml/xml_text.h"

namespace vantrel {

std::string ClsXml::sumText(int number, int amount) {
    return std::to_string(static_cast<int32_t>(int64_t{number} + amount));
}

std::string_view ClsXml::get_TagNsPrefix() const {
    return xmlPrefixOf(get_Tag());
}

void ClsXml::put_TagNsPrefix(Text prefix) {
    put_Tag(std::string(prefix).append(prefix.empty() ? "" : ":").append(get_TagUnprefixed()));
}

std::string_view ClsXml::get_TagUnprefixed() const {
    return xmlLocalNameOf(get_Tag());
}

void ClsXml::put_TagUnprefixed(Text name) {
    const Text prefixAndColon = get_Tag().substr(0, get_Tag().size() - get_TagUnprefixed().size());
    put_Tag(std::string(prefixAndColon).append(name));
}

bool ClsXml::TagEquals(Text tag) {
    Call call(*this, "TagEquals");
    return node().tagEquals(tag);
}

bool ClsXml::TagNsEquals(Text prefix) {
    Call call(*this, "TagNsEquals");
    return get_TagNsPrefix() == prefix;
}

bool ClsXml::TagUnpEquals(Text name) {
    Call call(*this, "TagUnpEquals");
    return get_TagUnprefixed() == name;
}

bool ClsXml::AppendToContent(Text text) {
    Call call(*this, "AppendToContent");
    node().appendContent(text);
    return true;
}

void ClsXml::AddToContent(int amount) {
    Call call(*this, "AddToContent");
    put_Content(sumText(get_ContentInt(), amount));
}

bool ClsXml::ContentMatches(Text pattern, bool caseSensitive) {
    Call call(*this, "ContentMatches");
    return node().contentMatches(pattern, caseSensitive);
}

std::string ClsXml::DecodeEntities(Text text) {
    Call call(*this, "DecodeEntities");
    std::string decoded(text);
    htmlEntityDecode(decoded);
    return decoded;
}

bool ClsXml::QEncodeContent(Text charset, ByteView data) {
    Call call(*this, "QEncodeContent");
    if (data.empty()) return false;
    std::string word;
    encodeRfc2047Q(data, charset, word);
    put_Content(word);
    return true;
}

bool ClsXml::BEncodeContent(Text charset, ByteView data) {
    Call call(*this, "BEncodeContent");
    if (data.empty()) return false;
    std::string word;
    encodeRfc2047B(data, charset, word);
    put_Content(word);
    return true;
}

DataBuffer ClsXml::DecodeContent() {
    Call call(*this, "DecodeContent");
    const std::string content = get_Content();
    if (!containsSubstringNoCase(content, "?Q?") && !containsSubstringNoCase(content, "?B?")) {
        return DataBuffer(asBytes(content));
    }
    DataBuffer decoded;
    qbDecodeToBytes(content, decoded);
    return decoded;
}

bool ClsXml::AddAttribute(Text name, Text value) {
    Call call(*this, "AddAttribute");
    node().appendAttribute(name, std::string(value));
    return true;
}

bool ClsXml::AddAttributeInt(Text name, int value) {
    Call call(*this, "AddAttributeInt");
    node().appendAttribute(name, std::to_string(value));
    return true;
}

void ClsXml::addOrUpdateAttribute(Text name, Text value) {
    if (node().hasAttribute(name)) {
        node().addAttribute(name, value);
    } else {
        node().appendAttribute(name, std::string(value));
    }
}

void ClsXml::AddOrUpdateAttribute(Text name, Text value) {
    Call call(*this, "AddOrUpdateAttribute");
    addOrUpdateAttribute(name, value);
}

void ClsXml::AddOrUpdateAttributeI(Text name, int value) {
    Call call(*this, "AddOrUpdateAttributeI");
    addOrUpdateAttribute(name, std::to_string(value));
}

bool ClsXml::UpdateAttribute(Text name, Text value) {
    Call call(*this, "UpdateAttribute");
    node().addAttribute(name, value);
    return true;
}

bool ClsXml::UpdateAttributeInt(Text name, int value) {
    Call call(*this, "UpdateAttributeInt");
    node().addAttribute(name, std::to_string(value));
    return !name.empty();
}

void ClsXml::AddToAttribute(Text name, int amount) {
    Call call(*this, "AddToAttribute");
    const std::string* value = node().getAttributeValueByName(name);
    addOrUpdateAttribute(name, sumText(value ? intValue(*value) : 0, amount));
}

bool ClsXml::RemoveAttribute(Text name) {
    Call call(*this, "RemoveAttribute");
    node().attributes().removeAttribute(trimmed(name));
    return true;
}

bool ClsXml::RemoveAllAttributes() {
    Call call(*this, "RemoveAllAttributes");
    node().attributes().removeAllAttributes();
    return true;
}

bool ClsXml::HasAttribute(Text name) {
    Call call(*this, "HasAttribute");
    return node().hasAttribute(name);
}

bool ClsXml::HasAttrWithValue(Text name, Text value) {
    Call call(*this, "HasAttrWithValue");
    return node().attributes().hasAttrWithValue(name, value);
}

bool ClsXml::GetAttrValue(Text name, std::string& out) {
    Call call(*this, "GetAttrValue");
    const std::string* value = node().getAttributeValueByName(trimmed(name));
    if (value) out = *value;
    return value != nullptr;
}

int ClsXml::GetAttrValueInt(Text name) {
    Call call(*this, "GetAttrValueInt");
    const std::string* value = node().getAttributeValueByName(trimmed(name));
    return value ? intValue(*value) : 0;
}

std::string_view ClsXml::GetAttributeName(int index) {
    Call call(*this, "GetAttributeName");
    const XmlAttribute* attribute = node().attributes().getAttribute(index);
    return attribute ? attribute->name : Text();
}

bool ClsXml::GetAttributeValue(int index, std::string& out) {
    Call call(*this, "GetAttributeValue");
    const XmlAttribute* attribute = node().attributes().getAttribute(index);
    if (attribute) out = attribute->value;
    return attribute != nullptr;
}

int ClsXml::GetAttributeValueInt(int index) {
    Call call(*this, "GetAttributeValueInt");
    const XmlAttribute* attribute = node().attributes().getAttribute(index);
    return attribute ? intValue(attribute->value) : 0;
}

void ClsXml::Scrub(Text directives) {
    Call call(*this, "Scrub");
    scrubTree(node(), directives);
}

int ClsXml::PruneTag(Text tag) {
    Call call(*this, "PruneTag");
    return static_cast<int>(pruneTag(node(), tag));
}

int ClsXml::PruneAttribute(Text name) {
    Call call(*this, "PruneAttribute");
    return static_cast<int>(pruneAttribute(node(), name));
}

}  // namespace vantrel
