// The Atom conventions over an element's children: text constructs with their "type", persons, links and dates in
// UTC. Children are addressed by tag and index (from 0); the Add functions give the new child's index.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/time/sys_time.h"
#include "xml/tree_node.h"

namespace vantrel::atom {

constexpr std::string_view kHtml = "html";
constexpr std::string_view kXhtml = "application/xhtml+xml";
constexpr std::string_view kXml = "text/xml";

/// A child with the text, and with the type unless it is empty.
int appendText(TreeNode& parent, std::string_view tag, std::string_view text, std::string_view type = {});
/// A child that holds the parsed XML, with the type unless it is empty. -1 when the XML holds no element; the new
/// child then stays, empty.
int appendXml(TreeNode& parent, std::string_view tag, std::string_view xml, std::string_view type);
/// Replaces the text and the children of the index-th child, and sets its type or, when `type` is empty, removes
/// it. A missing child at index 0 is appended; at another index nothing changes and the result is false.
bool updateText(TreeNode& parent, std::string_view tag, int index, std::string_view text, std::string_view type);
/// The same with the parsed XML as the only child. XML that holds no element changes nothing.
bool updateXml(TreeNode& parent, std::string_view tag, int index, std::string_view xml, std::string_view type);
/// The XML of the first child for an XML type, else the text with its entities decoded twice.
std::optional<std::string> elementText(TreeNode& parent, std::string_view tag, int index);

/// "2003-12-13T18:30:02Z". A local value is converted to UTC first, in place.
std::string isoDate(VantrelSysTime& time);
/// The date that the text of the index-th child holds. A missing child gives nothing and leaves `time`; a text that
/// is no date sets the current time and gives false.
std::optional<bool> readDate(TreeNode& parent, std::string_view tag, int index, VantrelSysTime& time);

/// A child with "name", "uri" and "email" children for the values that are not empty.
void appendPerson(TreeNode& parent, std::string_view tag, std::string_view name, std::string_view uri,
                  std::string_view email);
/// Sets all three, creating what is missing; false when there is no such child.
bool updatePerson(TreeNode& parent, std::string_view tag, int index, std::string_view name, std::string_view uri,
                  std::string_view email);

/// A "link" child with rel and href always, and title and type when they are not empty.
void appendLink(TreeNode& parent, std::string_view rel, std::string_view href, std::string_view title,
                std::string_view type);
/// The href of the first "link" below the element whose rel matches.
std::optional<std::string> linkHref(TreeNode& top, std::string_view rel);

}  // namespace vantrel::atom
