#include "web/feeds/feed_tree.h"

#include "core/html_entities.h"
#include "core/log_base.h"
#include "net/http/cls_http_base.h"
#include "net/http/header_text.h"
#include "xml/xml_parser.h"
#include "xml/xml_path.h"

namespace vantrel::feed {
namespace {

/// The name the parser gives the root of a text in which it found no element.
constexpr std::string_view kNoElementRoot = "empty";

bool holdsNoElement(const TreeNode& root, std::string_view text) {
    return root.tagEquals(kNoElementRoot) && root.getNumChildren() == 0 && !root.hasContent() &&
           root.attributes().getNumAttributes() == 0 && text.find("<empty") == std::string_view::npos;
}

}  // namespace

TreeNode* nthChild(TreeNode& parent, std::string_view tag, int index) {
    if (index < 0) return nullptr;
    const auto [reached, lastStep, whole] = splitTagPath(parent, tag);
    if (!reached) return nullptr;
    if (whole) return index == 0 ? reached : nullptr;
    return reached->getNthChildWithTag(static_cast<size_t>(index), lastStep);
}

size_t countChildren(TreeNode& parent, std::string_view tag) {
    const auto [reached, lastStep, whole] = splitTagPath(parent, tag);
    if (!reached) return 0;
    return whole ? 1 : reached->numChildrenHavingTag(lastStep);
}

std::string decodedText(const TreeNode& node) {
    std::string text = node.getContent();
    htmlEntityDecode(text);
    return text;
}

std::optional<std::string> decodedAttribute(const TreeNode& node, std::string_view name) {
    const std::string* value = node.getAttributeValueByName(name);
    if (!value) return std::nullopt;
    std::string text = *value;
    htmlEntityDecode(text);
    return text;
}

XmlHandle parseDocument(std::string_view text) {
    XmlHandle parsed = parseXmlSb(text, {.trim = true});
    if (parsed && holdsNoElement(*parsed, text)) return {};
    return parsed;
}

bool adoptRoot(TreeNode& parent, const XmlHandle& document) {
    return document && parent.appendTree(*document);
}

XmlHandle downloadFeed(_clsHttp& http, std::string_view url, ProgressMonitor& progress, LogBase& log) {
    http.put_MimicFireFox(true);
    http.control.cache.rules.fetchFromCache = false;
    http.control.cache.rules.updateCache = false;
    log.LogData("url", maskedUrl(url));
    std::string body;
    if (!http.getWithBotRetry("GET", url, body, progress, log)) return {};
    XmlHandle feed = parseDocument(body);
    if (!feed) log.LogError("The response holds no XML element, so it is no feed.");
    return feed;
}

}  // namespace vantrel::feed
