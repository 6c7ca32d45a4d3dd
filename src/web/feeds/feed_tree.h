// What RSS and Atom share: elements addressed by tag and index below the current one, texts read with their
// entities decoded twice, and documents that come only from text, never from a file that a text names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xml/xml_handle.h"

namespace vantrel {

class LogBase;
class _clsHttp;
class ProgressMonitor;

namespace feed {

/// The index-th (from 0) child with the tag, where the tag may be a tag path; null when there is none.
TreeNode* nthChild(TreeNode& parent, std::string_view tag, int index);
size_t countChildren(TreeNode& parent, std::string_view tag);

/// The content with its XML references decoded and then its HTML entities, as feeds that escape twice need.
std::string decodedText(const TreeNode& node);
/// The value of an attribute, HTML entities decoded; nothing when it is missing.
std::optional<std::string> decodedAttribute(const TreeNode& node, std::string_view name);

/// The text as a document of its own; stands nowhere when the text holds no element.
XmlHandle parseDocument(std::string_view text);
/// Moves the root of a parsed document under `parent`, as its last child.
bool adoptRoot(TreeNode& parent, const XmlHandle& document);

/// GETs a feed as a browser does, and not from the cache (the switches stay so). A body that holds no element is a
/// failed download, like a failed request.
XmlHandle downloadFeed(_clsHttp& http, std::string_view url, ProgressMonitor& progress, LogBase& log);

}  // namespace feed
}  // namespace vantrel
