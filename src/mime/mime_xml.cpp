#include "mime/mime_xml.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "mime/mime_parser.h"
#include "mime/mime_writer.h"
#include "text/charset/header_words.h"
#include "xml/tree_search.h"
#include "xml/xml_emitter.h"
#include "xml/xml_handle.h"

namespace vantrel {
namespace {

bool needsBase64ForXml(const MimeMessage2& part) {
    if (part.hasEncoding("base64") || part.hasEncoding("quoted-printable")) return false;
    return containsChar(part.body.text(), '\0') || !isWellFormedUtf8(part.body.text());
}

std::string textOf(const TreeNode& element) {
    std::string text(trimmed(element.getContent()));
    if (!containsSubstring(text, "?8bit?")) return text;
    DataBuffer bytes;
    qbDecodeToBytes(text, bytes);
    return std::string(bytes.text());
}

std::string addressListOf(const TreeNode& field) {
    std::string list;
    for (const TreeNode* item : field.children()) {
        const TreeNode* address = item->getChildWithTag("addr");
        const TreeNode* nameElement = item->getChildWithTag("name");
        if (!address || !nameElement) continue;
        if (!list.empty()) list += ",\t";
        if (const std::string name = textOf(*nameElement); !name.empty()) list += quotedString(name) + ' ';
        list += '<' + address->getContent() + '>';
    }
    return list;
}

std::string valueWithAttributesOf(const TreeNode& field) {
    std::string value = textOf(field);
    for (const XmlAttribute& attribute : field.attributes()) {
        std::string name(attribute.name);
        replaceAllOccurances(name, kXmlAsterisk, "*");
        if (!name.empty() && !attribute.value.empty()) value += "; " + name + "=\"" + attribute.value + '"';
    }
    return value;
}

std::string headerTextOf(const TreeNode& header) {
    std::string text;
    for (const TreeNode* field : header.children()) {
        const bool listsAddresses = xmlAddressesOfField(field->getTag()) != XmlAddresses::none;
        std::string value = listsAddresses ? addressListOf(*field) : valueWithAttributesOf(*field);
        removeLineBreaks(value);
        text.append(field->getTag()).append(": ").append(value).append("\r\n");
    }
    return text;
}

MimePartPtr partFromXml(const TreeNode& node, bool addPreamble, int depth, LogBase& log) {
    const TreeNode* header = node.getChildWithTag("header");
    const TreeNode* body = node.getChildWithTag("body");
    if (!header || !body) return nullptr;

    std::string bodyText;
    std::vector<MimePartPtr> subParts;
    if (body->getNumChildren() == 0) {
        bodyText = body->getContent();
    } else if (depth >= kMaxMimeDepth) {
        log.LogError("The MIME is nested too deeply -- loading the body with all that follows.");
        emitXmlDoc(*body, bodyText, {.compact = true});
    } else {
        for (const TreeNode* child : body->children()) {
            if (!child->tagEquals("subpart") || child->getNumChildren() == 0) continue;
            if (auto part = partFromXml(*child->getFirstChild(), addPreamble, depth + 1, log)) subParts.push_back(part);
        }
        if (addPreamble && !subParts.empty()) bodyText = kMultipartPreamble;
    }
    auto part = std::make_shared<MimeMessage2>();
    loadFromParts(*part, headerTextOf(*header), bodyText, std::move(subParts), true, log);
    return part;
}

}  // namespace

void getMimeXml(const MimeMessage2& part, TreeNode& node, LogBase& log) {
    MimeHeader header = part.header();
    header.replaceInAllValues(std::string_view("\0", 1), "", log);  // XML cannot hold a zero byte
    const bool switchToBase64 = needsBase64ForXml(part);
    if (switchToBase64) header.replaceOrAddField("Content-Transfer-Encoding", "base64", log);
    header.mimeHeaderToXml(node, part.getCharsetCodePage(), {}, log);

    TreeNode& body = node.newChild("body");
    for (const MimePartPtr& child : part.parts) getMimeXml(*child, body.newChild("subpart").newChild(kMimeXmlTag), log);
    if (part.body.empty()) return;
    const bool isBase64 = switchToBase64 || part.hasEncoding("base64");
    std::string text;
    appendTransferEncoded(part.body, isBase64 ? "base64" : part.getEncoding(), text);
    body.setCdata(!isBase64);  // which keeps the white space at its ends
    body.setContent(text);
}

std::string getMimeXmlText(const MimeMessage2& part, LogBase& log) {
    const XmlHandle document(kMimeXmlTag);
    getMimeXml(part, *document, log);
    return getXmlUtf8(*document);
}

MimePartPtr createFromXml(const TreeNode& node, bool addPreamble, LogBase& log) {
    return partFromXml(node, addPreamble, 0, log);
}

MimePartPtr loadXml(TreeNode& top, bool addPreamble, LogBase& log, std::string_view tag) {
    const TreeNode* node = searchForTag(top, nullptr, tag);
    return node ? createFromXml(*node, addPreamble, log) : nullptr;
}

std::vector<MimePartPtr> loadXmlAll(const TreeNode& top, bool addPreamble, LogBase& log, std::string_view tag) {
    std::vector<MimePartPtr> parts;
    for (std::vector<const TreeNode*> pending{&top}; !pending.empty();) {
        const TreeNode& node = *pending.back();
        pending.pop_back();
        if (!node.tagEquals(tag)) {
            pending.insert(pending.end(), node.children().rbegin(), node.children().rend());
        } else if (MimePartPtr part = createFromXml(node, addPreamble, log)) {
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

}  // namespace vantrel
