// RSS 2.0 over an element's children: texts, numbers, attributes and RFC 822 dates, by tag and index.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/time/sys_time.h"
#include "xml/tree_node.h"

namespace vantrel {

class LogBase;

namespace rss {

constexpr std::string_view kNewDocument = R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"></rss>)";

/// The first child with the tag gets the text; without one, a child is appended.
void setText(TreeNode& parent, std::string_view tag, std::string_view text);
/// The index-th child gets the text; an index equal to the count appends one. False for any other index.
bool setNthText(TreeNode& parent, std::string_view tag, int index, std::string_view text);
/// Entities decoded twice; nothing when there is no such child.
std::optional<std::string> nthText(TreeNode& parent, std::string_view tag, int index);
/// The decimal text as a signed 32-bit number; 0 when missing or empty.
int firstInt(TreeNode& parent, std::string_view tag);
/// An attribute of the index-th child, HTML entities decoded; nothing when either is missing.
std::optional<std::string> nthAttribute(TreeNode& parent, std::string_view tag, int index, std::string_view name);
bool setNthAttribute(TreeNode& parent, std::string_view tag, int index, std::string_view name, std::string_view value);

/// The instant in this machine's zone, in RFC 822 form.
std::string dateText(const VantrelSysTime& time);
/// The date of the first child with the tag: all fields 0 when it is missing or empty, the current time when it
/// holds no date.
VantrelSysTime firstDate(TreeNode& parent, std::string_view tag, LogBase& log);

}  // namespace rss
}  // namespace vantrel
